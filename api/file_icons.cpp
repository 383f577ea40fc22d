// Extension categories of the disk list's icons.
#include "api/file_icons.h"

#include <string>

#include "core/text.h"
#include "platform/codepage.h"

namespace qitong::api {

namespace {

// Picks an image slot for a file name by turning its extension into a dotted, lower-case key and
// searching that key in a table of dotted extension lists. IconForName drives the steps: it
// settles the extension, LowerText normalises it, and the first Category containing the key
// decides. Two extensions are compared on their own after the table, and everything else gets the
// general slot.
struct Category {
  std::string_view extensions;  // ".ext1.ext2." : a key ".ext." is searched as a substring
  int icon;
};

// Row order matters: ".mpeg." stands in both the video and the audio list, and the earlier video
// row wins. Each list must begin and end with a dot, or its first or last extension can't match.
constexpr Category kCategories[] = {
    {".zip.zipx.rar.7z.alz.egg.cab.bh.001.arj.lha.lzh.pma.arc.aes.zpaq.", kIconArchive},
    {".tar.gz.tgz.bz.bz2.tbz.tbz2.xz.txz.lzma.tlz.lz.z.", kIconArchive},
    {".exe.cmd.bat.", kIconProgram},
    {".bmp.jpg.png.tif.gif.pcx.tga.exif.fpx.svg.psd.cdr.pcd.dxf.ufo.eps.ai.raw.wmf.webp.web.jpeg."
     "ico.",
     kIconImage},
    {".avi.wmv.mpeg.mp4.mov.mkv.flv.f4v.m4v.rmvb.rm.3gp.dat.ts.mts.vob.", kIconVideo},
    {".mp3.cd.wave.aiff.mpeg.mpeg-4.midi.wma.vqf.ogg.amr.flac.aac.", kIconAudio},
    {".txt.", kIconTxt},
    {".ini.log.xml.", kIconTextLines},
    {".doc.docx.", kIconWord},
    {".ppt.pptx.", kIconSlides},
    {".xls.xlsx.", kIconSheet},
};

// ASCII letters of one-byte characters lowered; two-byte characters kept whole (their trail
// byte may look like an upper-case letter).
std::string LowerText(std::string_view text) {
  std::string lowered(text);
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    const auto byte = static_cast<unsigned char>(lowered[i]);
    // Skipping the trail byte is safe at the end of the text too: the index then passes the size
    // and the loop stops.
    if (platform::IsLeadByte(byte)) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      lowered[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return lowered;
}

}  // namespace

int IconForName(std::string_view fileName) {
  std::string extension;
  constexpr std::string_view kKe = ".ke";
  // The size test comes first because the subtraction would wrap around on a shorter name and
  // substr would throw.
  if (fileName.size() >= kKe.size() && fileName.substr(fileName.size() - kKe.size()) == kKe) {
    extension = core::FileExtension(fileName.substr(0, fileName.size() - kKe.size()));
    if (extension.empty()) extension = kKe;
  } else {
    extension = core::FileExtension(fileName);
  }
  // With an empty extension the key would be ".", which occurs in the first list, so a name
  // without an extension would look like an archive. ".*." occurs in none.
  if (extension.empty()) extension = ".*";
  const std::string key = LowerText(extension) + ".";
  for (const Category& category : kCategories) {
    // The dots on both sides force whole extensions: ".e." is not found in ".exe.", so "a.e" gets
    // past the table to the test below.
    if (category.extensions.find(key) != std::string_view::npos) return category.icon;
  }
  const std::string lowered = LowerText(extension);
  if (lowered == ".ec") return kIconEc;
  if (lowered == ".e") return kIconE;
  return kIconOther;
}

}  // namespace qitong::api
