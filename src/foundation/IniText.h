#pragma once
// The few INI files of the home (the first-run marker and the registration source share
// ".\wfz_open.ini", section "SOFT"), read and written as text: sections and keys match
// whatever their case, names and values are taken without the blanks around them, a line
// with no '=' is passed over, and the first of a key repeated wins. Writing one key keeps
// every other line of the file as it was.

#include <optional>
#include <string>
#include <string_view>

// The value of `key` in `section`; none where the section or the key is not there.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key);

// The text with `key` of `section` set to `value`: the key's line replaced where it stands,
// else added at the end of the section, else the section added at the end of the text. New
// lines end as the text's first line does ("\r\n" in a text that has none).
std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);
