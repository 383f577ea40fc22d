#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are taken from the unit tests' inputs and the emulator's pages, laid out as each
target reads its input (fuzz/fuzz_input.h: an option byte, then fields separated by zero bytes).
Run it again after changing a target's input layout; files it does not name are left alone
(crash reproducers added by hand stay).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def gbk(text):
    return text.encode("cp936")


def fields(options, *parts):
    out = bytes([options])
    for i, part in enumerate(parts):
        if i:
            out += b"\0"
        out += part if isinstance(part, bytes) else gbk(part)
    return out


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


TRAIL_A = b"\x81\x41"          # a two-byte character whose trail byte is "A"
TRAIL_BACKSLASH = b"\x81\x5c"  # ... and one whose trail byte is "\"
TRAIL_PIPE = gbk("亅")          # 81 7C: trail byte "|"
QUOTE = gbk("#引号")

# ---- text_search_fuzz: options (bit 0 ignore case), text, marker, right marker, start ----
write("text_search_fuzz", "between", fields(0, "a[b]c[d]", "[", "]", "4"))
write("text_search_fuzz", "case", fields(1, "<A HREF=x>", "href=", ">", "1"))
write("text_search_fuzz", "trail_bytes", fields(0, TRAIL_A + b"xAyB", "A", "B", "1"))
write("text_search_fuzz", "trail_backslash", fields(0, TRAIL_BACKSLASH + b"u\\u", "\\u", "%u", "-3"))
write("text_search_fuzz", "quote_marker",
      fields(0, b'name="value" x', b"name=" + QUOTE, QUOTE, "1"))
write("text_search_fuzz", "chinese", fields(0, "中文 文件大小：</span>1 MB<br>", "文件大小：</span>", "<br>", "2"))
write("text_search_fuzz", "extension", fields(0, "dir.d/a.tar.gz", "/", "", "2147483647"))
write("text_search_fuzz", "after_last", fields(1, "a/b/c" + "/", "/", "", "5"))

# ---- json_object_fuzz: JSON text, path, value, options (bit 0 value is JSON, bit 1 more) ----
def json_seed(name, text, path=None, value=b"", options=0):
    data = text.encode("utf-8") if isinstance(text, str) else text
    if path is not None:
        data += b"\0" + (path.encode() if isinstance(path, str) else path) + b"\0" + value + b"\0" + bytes([options])
    write("json_object_fuzz", name, data)


json_seed("answer", '{"zt":1,"info":"ok"}', "info", b"new", 0)
json_seed("listing", '{"zt":1,"info":"sucess","text":[{"icon":"zip","t":0,"id":"iAbc12","name_all":"a.zip",'
          '"size":"1.2 M","time":"2024-01-01","duan":"Abc12","p_ico":0}]}', "text[0]['name_all']", b"b.zip", 2)
json_seed("file_info", '{"zt":1,"info":{"is_newd":"https://share.example","f_id":"iAbc12","pwd":"ab12","onof":"1"}}',
          "info.pwd", b'"x"', 1)
json_seed("numbers", '{"big":12345678901234,"half":0.5,"neg":-0.0,"tiny":1e-5,"huge":1E400}', "big", b"[1,2]", 3)
json_seed("escapes", r'{"e":"\ud83d\ude00!","lone":"\udc00","z":"a\u0000b","f":"\ufeff","s":"\/"}', "lone")
json_seed("gbk_names", b'{"\xce\xc4\xbc\xfe":"\x81\x40","esc":"\\u6587"}', "['\xe6\x96\x87\xe4\xbb\xb6']".encode())
json_seed("not_json", "<html><body>502 Bad Gateway</body></html>")
json_seed("truncated", '{"zt":1,"info":"ok"')
json_seed("array_root", '[1,[2,[3,{"a":null}]],"x",true,false]', "[1][1][1].a", b"{}", 1)
json_seed("deep", "[" * 40 + "]" * 40, "[0][0][0]", b"", 1)
json_seed("folders", '{"zt":1,"info":[{"folder_id":"-1","folder_name":"\u6839\u76ee\u5f55"},{"folder_id":"12","folder_name":"a"}]}',
          "info[1].folder_id", b"99", 2)

# ---- js_text_fuzz: options (bit 0 brackets, 1 punctuation, 2 prefix \u, 3 own prefix), text, prefix ----
write("js_text_fuzz", "unicode_answer", fields(0, b"\\u6587\\u4ef6 \\u5939\r\nnext 'q'"))
write("js_text_fuzz", "plain_chinese", fields(4, "文件夹 (1) [a] {b}: \"c\", 'd' 100%"))
write("js_text_fuzz", "brackets", fields(3, "{\"a\":[1,2],\"b\":(x)}"))
write("js_text_fuzz", "own_prefix", fields(8, "中a", "\\\\u"))
write("js_text_fuzz", "escapes", fields(0, b"%u4E2D%41%zz\\x41\\101\\u00e9\\\r\n"))
write("js_text_fuzz", "utf16_bytes", fields(0, b"\xff\xfeA\x00\x2d\x4e"))
write("js_text_fuzz", "protected_line", fields(0, b"\ra{$}b\\'c"))

# ---- base64_fuzz: any bytes ----
write("base64_fuzz", "padded", b"YWJjZA==")
write("base64_fuzz", "wrapped", b"YWJj\r\nZGVm Z2g=")
write("base64_fuzz", "stops", b"YW=jZA!!Zm9v")
write("base64_fuzz", "binary", bytes(range(0, 256, 7)))
write("base64_fuzz", "list", b"MXxhLnppcHwxIE1CfDUwJXxodHRwczovL3MuZXhhbXBsZS9pYWJjfHB3fC90bXAvZGwvfA0K")

# ---- profile_file_fuzz: options (bit 0 delete), content, section, key, value ----
CONFIG = ("[配置]\r\n账号=user\r\nck=41424344\r\n\r\n[下载设置]\r\n选择框_启动断点续载=真\r\n"
          "[超级列表框]\r\n超级列表框_下载列表=\r\n")
write("profile_file_fuzz", "replace", fields(0, CONFIG, "配置", "账号", " other "))
write("profile_file_fuzz", "new_key", fields(0, CONFIG, "下载设置", "路径", "/tmp/dl/"))
write("profile_file_fuzz", "new_section", fields(0, "a=1\nno newline", "服务", "账号主机", "127.0.0.1:8443"))
write("profile_file_fuzz", "delete", fields(1, "[s]\nk=1\n[S]\nK=2\n", "s", "k", ""))
write("profile_file_fuzz", "odd_lines", fields(0, b"[ x ]\r\n  k  =  v  \r\n[y\r\n=\r\n[]\n\x81]=z", "x", "K", "w"))
write("profile_file_fuzz", "refused", fields(0, "[s]\n", "s]", "k=", "line\nbreak"))

# ---- saved_lists_fuzz: options (bit 0 stored value itself), list text or value ----
ROW = "1|a.zip|1 MB|50%|https://s.example/iabc|pw|/tmp/dl/|\r\n"
write("saved_lists_fuzz", "rows", fields(0, ROW + "2|中文.txt|3 KB|等待下载|||/tmp/|\r\n"))
write("saved_lists_fuzz", "escaped", fields(0, b"1|a\x1bpb|\x1br\x1bn\x1be|" + TRAIL_PIPE + b"|x\x1b"))
write("saved_lists_fuzz", "short_rows", fields(0, "1|a||b|\r\n2|c\r\n\r\nlast"))
write("saved_lists_fuzz", "stored", fields(1, "MXxhLnppcHwxIE1CfDUwJXwNCjJ8Yg0K"))
write("saved_lists_fuzz", "broken_value", fields(1, " MXxh!!Lnpp cHwx\t"))

# ---- task_text_fuzz: options (bit 0 ke rule), pasted text, share domain, header block, timestamp ----
write("task_text_fuzz", "links", fields(1,
      "https://share.qitongyun.example/iAbC12\r\n密码:1234\r\n看这个 https://Share.QiTongYun.Example/b0123 密码：12\n"
      "http://example.org/dl/a.zip.ke?x=1\nhttps://s.example/iabc 密码:12 密码:34",
      "qitongyun.example", 'HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename="报告.pdf"\r\n',
      "1546300800123"))
write("task_text_fuzz", "plain", fields(0, "http://h/\r\nhttp://h/a/\r\n/x?y\r\nftp://h/dir/", "",
      b'Content-Disposition: attachment; filename="\xe6\x96\x87\xe4\xbb\xb6.txt"', ""))
write("task_text_fuzz", "ke_names", fields(1, "http://h/a.*.ke\nhttp://h/readme.ke\nhttp://h/" + "\u4e85" + ".ke",
      "x", 'filename="a/b.zip.ke"', "1"))

# ---- share_page_fuzz: options (bit 0 pages already code 936), share page, frame page, answer, password ----
def utf8(text):
    return text.encode("utf-8")


FILE_PAGE = ('<html><head><title>a &amp; b.zip - 栖桐云</title></head><body><div class="d">'
             '<span class="n_file_infos">文件大小：</span>1.2 M<br>\n'
             '<iframe class="ifr2" name="1" src="/fn?abc123" frameborder="0"></iframe></div></body></html>')
FRAME_PAGE = ("<script type=\"text/javascript\">\nvar ajaxdata = 'x';\n$.ajax({\n\ttype : 'post',\n"
              "\turl : '/ajaxm.php',\n\tdata : { 'action':'downprocess','sign':'s1&x=2','ves':1 },\n"
              "});\n</script>")
ANSWER = '{"zt":1,"dom":"https://dl.example","url":"?iabc_sig","inf":"a & b.zip"}'
PASSWORD_PAGE = ("<title>文件 - 栖桐云</title><div class=\"n_filesize\">大小：3 K</div>\n"
                 "\t$.ajax({\n\t\ttype : 'post',\n\t\turl : '/ajaxm.php',\n"
                 "\t\tdata : 'action=downprocess&sign=xyz&p='+pwd,\n")
FOLDER_PAGE = ("<div class=\"user-title\">文件夹</div>\n<script>\nvar pgs;\nvar iabcde = '1700000000';\n"
               "var _habcde = 'k123';\npgs = 1;\n\t$.ajax({\n\t\ttype : 'post',\n\t\turl : '/filemoreajax.php',\n"
               "\t\tdata : { 'lx':2,'fid':12,'uid':'34','pg':pgs,'rep':'0','t':iabcde,'k':_habcde,"
               "'up':1,'ls':1,'pwd':pwd },\n")
write("share_page_fuzz", "file_page", fields(0, utf8(FILE_PAGE), utf8(FRAME_PAGE), utf8(ANSWER), "pw&1"))
write("share_page_fuzz", "password_page",
      fields(0, utf8(PASSWORD_PAGE), b"", b'{"zt":0,"inf":"\\u5bc6\\u7801\\u4e0d\\u6b63\\u786e"}', "1234"))
write("share_page_fuzz", "folder_page", fields(0, utf8(FOLDER_PAGE), b"", b"", "密码"))
write("share_page_fuzz", "references", fields(1, "<title>&#20013;&#x6587;&lt;&gt;&quot;&apos;&nbsp;&#0;&#xD800;&amp"
      " - 栖桐云</title>src=\"/fnq\"", "url : '//evil.example/x'", "", ""))

# ---- service_answer_fuzz: options, header text, old cookies, answer, page, left, right ----
HEADERS = ("HTTP/1.1 200 OK\r\nSet-Cookie: PHPSESSID=abc123; path=/\r\nSet-Cookie: ylogin=1\r\n"
           "set-cookie: x=1\r\nSet-Cookie: old=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT\r\n\r\n")
write("service_answer_fuzz", "login", fields(0, HEADERS, "old=1; PHPSESSID=zzz; a = b", '{"zt":1,"info":"ok"}',
      '<a href="/mydisk.php?item=files&folder_id=12">文件名/夹</a>', 'folder_id=', '"'))
write("service_answer_fuzz", "file_info", fields(0, "", "a=1;a=2;;b",
      '{"zt":1,"info":{"is_newd":"https:\\/\\/share.example","f_id":"iAbc","pwd":"ab12","onof":"1"}}'))
write("service_answer_fuzz", "folder_info", fields(0, "Set-Cookie:x", "",
      '{"zt":1,"info":{"name":"\\u6587","new_url":"https://s.example/b0","pwd":"12","onof":"1"},'
      '"text":"a\\"b"}'))

# ---- four-byte forms: characters that code page 936 lacks, as GB18030 writes them ----
def wide(text):
    return text.encode("gb18030")


# U+100C8 then U+0080 hold, from the third byte on, the four bytes of U+1F618.
write("text_search_fuzz", "four_byte_across", fields(0, wide("\U000100C8\u0080 x"), wide("\U0001F618"),
                                                      "x", "1"))
write("text_search_fuzz", "four_byte_digits", fields(1, wide("😀한국어0.TXT"), "0", ".txt", "3"))
write("js_text_fuzz", "four_byte", fields(0, wide("😀 한국어 Ångström")))

# ---- codepage_fuzz: bit 0 of the first byte: read the rest as code points, else as bytes ----
write("codepage_fuzz", "names", b"\0" + "😀 👨‍👩‍👧 🇨🇳 한국어 ひらがな عربي עברית Ångström façade naïve "
      "Straße e\u0301\u0323 Кириллица ภาษาไทย 𠀀 中文 \ufeff\ufffd€".encode("utf-8"))
write("codepage_fuzz", "not_utf8", b"\0bad\xff\xfe \xc3( \xe4\xb8 \xed\xa0\x80 \xf4\x90\x80\x80")
write("codepage_fuzz", "gb18030_bytes", b"\0" + wide("😀한") + b"\x80\x81\x30\xfe\x51\x84\x31\xa5\x30")
write("codepage_fuzz", "code_points", b"\x01" + bytes(range(0, 256)) + b"\x00\xf6\x01\xff\xff\x10")

print("seeds written to", CORPUS, file=sys.stderr)
