#include "foundation/FileName.h"

#include <cstdint>

namespace {

bool Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// Length of the UTF-8 sequence at `s[i]` and its code point; 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
size_t Utf8At(std::string_view s, size_t i, uint32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    size_t n;
    uint32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string QuoteForLog(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : text.substr(0, 64)) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += text.size() > 64 ? "\"..." : "\"";
    return out;
}

bool IsFileNameText(std::string_view text, std::string* why) {
    if (text.empty()) return Refuse(why, "empty");
    if (text.size() > kMaxFileNameBytes)
        return Refuse(why, "longer than " + std::to_string(kMaxFileNameBytes) + " bytes");
    if (text == ".") return Refuse(why, "\".\" names the folder itself");
    if (text.find("..") != std::string_view::npos) return Refuse(why, "holds \"..\"");
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = Utf8At(text, i, cp);
        if (n == 0) return Refuse(why, "not UTF-8 at byte " + std::to_string(i));
        if (cp == '/' || cp == '\\') return Refuse(why, "holds a folder separator");
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
            return Refuse(why, "holds a control character at byte " + std::to_string(i));
        i += n;
    }
    return true;
}

std::string MakeFileName(std::string_view pattern, std::initializer_list<FileNameArg> args,
                         std::string* why) {
    std::string name;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        const char kind = i + 1 < pattern.size() ? pattern[++i] : '\0';
        if (kind == '%') {
            name += '%';
            continue;
        }
        if (arg == args.end()) {
            Refuse(why, "fewer values than the pattern asks for");
            return {};
        }
        if (kind == 'd' && std::holds_alternative<int64_t>(*arg)) {
            name += std::to_string(std::get<int64_t>(*arg));
        } else if (kind == 's' && std::holds_alternative<std::string_view>(*arg)) {
            const std::string_view text = std::get<std::string_view>(*arg);
            std::string fault;
            if (!IsFileNameText(text, &fault)) {
                Refuse(why, QuoteForLog(text) + ": " + fault);
                return {};
            }
            name += text;
        } else {
            Refuse(why, "a value does not match its place in the pattern");
            return {};
        }
        ++arg;
    }
    if (arg != args.end()) {
        Refuse(why, "more values than the pattern has places for");
        return {};
    }
    if (!IsFileNameText(name, why)) return {};
    return name;
}
