// The icon of a file in the disk list, chosen by its extension.
#pragma once

#include <string_view>

namespace qitong::api {

// Slots of the disk list's image list that the mapping uses (24 images; the others are unused).
inline constexpr int kIconFolder = 0;
inline constexpr int kIconArchive = 1;
inline constexpr int kIconProgram = 2;
inline constexpr int kIconImage = 3;
inline constexpr int kIconVideo = 4;
inline constexpr int kIconAudio = 5;
inline constexpr int kIconTxt = 6;
inline constexpr int kIconTextLines = 7;
inline constexpr int kIconWord = 8;
inline constexpr int kIconSlides = 9;
inline constexpr int kIconSheet = 12;
inline constexpr int kIconOther = 20;
inline constexpr int kIconEc = 22;
inline constexpr int kIconE = 23;
inline constexpr int kIconCount = 24;

// Icon index of a file name (code page 936). A name ending exactly in ".ke" (case-sensitive)
// is judged by the extension of the rest ("a.zip.ke" is an archive; "x.ke" keeps ".ke"). The
// lower-cased extension is looked up in the category lists in order (archives, programs,
// images, video before audio, text, ...); ".ec" gives 22, ".e" 23, anything else 20. Never 0:
// 0 is the folder icon. Pure and thread-safe.
int IconForName(std::string_view fileName);

}  // namespace qitong::api
