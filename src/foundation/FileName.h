#pragma once
// File names made from outside text. A security code or name, or any text that came from
// the wire or from a file, becomes part of a file name only through here, so that no such
// text can lead a file out of its folder or give it a name the folder cannot hold.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// Longest file name (one path component) made here, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// True when `text` may stand in a file name as it is: not empty, at most
// kMaxFileNameBytes bytes of valid UTF-8, no control character (C0, DEL or C1), no '/' or
// '\\', no "..", and not "." alone. Otherwise false, and `why` (when given) says what is
// wrong, in words for a log line.
bool IsFileNameText(std::string_view text, std::string* why = nullptr);

// Outside text as a log line may show it: in double quotes, printable ASCII as it is and
// every other byte as \xNN, cut after 64 bytes.
std::string QuoteForLog(std::string_view text);

// One argument of MakeFileName: a number of our own, or outside text to be checked.
using FileNameArg = std::variant<int64_t, std::string_view>;

// The file name `pattern` gives with each "%d" replaced by the next number and each "%s"
// by the next text, the texts checked by IsFileNameText. `pattern` is the program's own
// text ("%%" is a '%'). Empty, with `why`, when a text is refused, the arguments do not
// match the pattern, or the name comes out longer than kMaxFileNameBytes.
std::string MakeFileName(std::string_view pattern, std::initializer_list<FileNameArg> args,
                         std::string* why = nullptr);
