/*
 * Compiles formula text into a FormulaProgram of stack instructions, or reports the first error
 * with its character span. The Lexer turns the whole source into tokens first, so a bad character
 * is reported before any syntax error. The Parser then compiles statement after statement by
 * recursive descent, emitting instructions while it counts the evaluation stack's depth. Identical
 * calls and short operator chains are computed once, their result kept in a hidden variable that
 * later occurrences read. After the last statement the parser drops unused copy places, marks the
 * last reads of variables, verifies the finished program and marks price lines; every error is a
 * thrown Failure with byte offsets that CompileFormula turns into character indexes.
 */
#include "formula_engine/FormulaCompiler.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "formula_engine/FunctionTable.h"
#include "formula_engine/IndCommonSpace.h"
#include "formula_engine/PriceLines.h"
#include "formula_engine/ProgramVerifier.h"

namespace {

// Token kinds; their order also gives CallKey's one-letter kind tags, so End is 'a', Ident 'b',
// Number 'c', and so on to RParen 'l'.
enum class Tok {
    End,
    Ident,
    Number,
    Text,
    RefText,
    Op,
    Colon,
    Assign,
    Comma,
    Semi,
    LParen,
    RParen
};

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifiers upper-cased; texts without quotes; operators as written
    // Value of a Number token as strtod read it; unused for other kinds.
    double number = 0;
    int begin = 0;  // byte offsets into the source
    int end = 0;
};

// Bytes of 0x80 and above count as letters so that names may be written in UTF-8 Chinese;
// ForeignSymbol takes the punctuation among them back out.
bool IsIdentStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// Upper-cases ASCII letters only; the bytes of multi-byte characters pass unchanged, so Chinese
// names still compare byte for byte.
std::string Upper(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x80)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// What every compile error throws: an error code, a message and the byte span [begin, end) of the
// offending text, which CompileFormula converts to characters.
struct Failure {
    int code;
    std::string message;
    int begin;
    int end;
};

// Splits the source into tokens in one pass; it keeps a reference to the source, which must
// outlive Run.
class Lexer {
public:
    explicit Lexer(const std::string& s) : m_s(s) {}

    // Returns every token of the source, always closed by one End token at the source's end, or
    // throws a Failure at the first text it cannot read.
    std::vector<Token> Run() {
        std::vector<Token> out;
        for (;;) {
            SkipSpaceAndComments();
            Token t;
            t.begin = static_cast<int>(m_i);
            if (m_i >= m_s.size()) {
                t.kind = Tok::End;
                t.end = t.begin;
                out.push_back(t);
                return out;
            }
            unsigned char c = static_cast<unsigned char>(m_s[m_i]);
            // A number starts with a digit, or with a dot followed by a digit, so .5 is a number
            // while a lone dot reaches the operator switch and is rejected.
            if (std::isdigit(c) || (c == '.' && m_i + 1 < m_s.size() &&
                                    std::isdigit(static_cast<unsigned char>(m_s[m_i + 1])))) {
                const char* start = m_s.c_str() + m_i;
                char* endp = nullptr;
                // strtod takes the longest number it can, exponent included, and m_i then moves
                // past exactly the bytes it read.
                t.number = std::strtod(start, &endp);
                m_i += static_cast<size_t>(endp - start);
                if (m_i < m_s.size() && m_s[m_i] == '.') {
                    // 1.2.3: one malformed number, the whole of it pointed at.
                    size_t e = m_i;
                    // Example: for 1.2.3 strtod reads 1.2 and stops at the second dot; this scan
                    // runs over digits and dots to the end of 3, so the error covers all five
                    // bytes.
                    while (e < m_s.size() &&
                           (m_s[e] == '.' || std::isdigit(static_cast<unsigned char>(m_s[e]))))
                        ++e;
                    throw Failure{FormulaError::kBadNumber, "数字格式错误", t.begin,
                                  static_cast<int>(e)};
                }
                // A full-width mark right after a number (5）, 2＋) ends the number; the next
                // token reports the mark itself.
                if (m_i < m_s.size() && IsIdentStart(static_cast<unsigned char>(m_s[m_i])) &&
                    !(static_cast<unsigned char>(m_s[m_i]) >= 0x80 && ForeignSymbol(m_i)))
                    throw Failure{FormulaError::kBadNumber, "数字格式错误", t.begin,
                                  static_cast<int>(m_i) + 1};
                t.kind = Tok::Number;
            } else if (c >= 0x80 && ForeignSymbol(m_i)) {
                // Full-width punctuation is rejected wherever a token would start, with a message
                // naming the half-width mark meant.
                ThrowForeignSymbol(m_i);
            } else if (IsIdentStart(c)) {
                // A name runs over letters, digits, underscores and UTF-8 bytes, and takes $ or #
                // only when a name character follows, so SECURITY$NAME#PERIOD stays one token
                // while a trailing $ or # is left out and then rejected as a character.
                while (m_i < m_s.size()) {
                    unsigned char d = static_cast<unsigned char>(m_s[m_i]);
                    // A full-width mark ends the name rather than joining it, so a name followed
                    // by a full-width ( yields the name and then the error for the mark.
                    if (d >= 0x80 && ForeignSymbol(m_i)) break;
                    if (IsIdentChar(d)) {
                        ++m_i;
                    } else if ((d == '$' || d == '#') && m_i + 1 < m_s.size() &&
                               IsIdentChar(static_cast<unsigned char>(m_s[m_i + 1]))) {
                        ++m_i;
                    } else {
                        break;
                    }
                }
                t.kind = Tok::Ident;
                // Identifiers are upper-cased here, so every later lookup of names, attributes and
                // functions ignores the case of ASCII letters.
                t.text = Upper(
                    m_s.substr(static_cast<size_t>(t.begin), m_i - static_cast<size_t>(t.begin)));
            } else if (c == '\'' || c == '"') {
                // Texts have no escapes: a text ends at the next quote of the same kind, so
                // single-quoted text may hold double quotes and the reverse.
                size_t close = m_s.find(static_cast<char>(c), m_i + 1);
                if (close == std::string::npos)
                    throw Failure{FormulaError::kUnterminatedText, "文字缺少结束引号", t.begin,
                                  static_cast<int>(m_s.size())};
                t.text = m_s.substr(m_i + 1, close - m_i - 1);
                // Single quotes make a plain text, double quotes a reference to another
                // indicator's line, which Primary compiles.
                t.kind = c == '\'' ? Tok::Text : Tok::RefText;
                m_i = close + 1;
            } else {
                t.kind = Tok::Op;
                // Two-character operators are tried before single ones, so <= is not read as < and
                // =; at the last byte substr yields one character and no pair matches.
                auto two = m_s.substr(m_i, 2);
                if (two == ":=") {
                    t.kind = Tok::Assign;
                    m_i += 2;
                } else if (two == "<=" || two == ">=" || two == "<>" || two == "!=" ||
                           two == "==" || two == "&&" || two == "||") {
                    t.text = two;
                    m_i += 2;
                } else {
                    switch (c) {
                        case ':':
                            t.kind = Tok::Colon;
                            break;
                        case ',':
                            t.kind = Tok::Comma;
                            break;
                        case ';':
                            t.kind = Tok::Semi;
                            break;
                        case '(':
                            t.kind = Tok::LParen;
                            break;
                        case ')':
                            t.kind = Tok::RParen;
                            break;
                        case '+':
                        case '-':
                        case '*':
                        case '/':
                        case '<':
                        case '>':
                        case '=':
                        case '!':
                            t.text = std::string(1, static_cast<char>(c));
                            break;
                        default:
                            // Anything else, such as a lone dot or an unlisted bracket, is an
                            // illegal character; the span covers its whole UTF-8 sequence as
                            // judged by the lead byte.
                            throw Failure{FormulaError::kBadChar, "非法字符", t.begin,
                                          t.begin + CharLen(c)};
                    }
                    ++m_i;
                }
            }
            t.end = static_cast<int>(m_i);
            out.push_back(t);
        }
    }

private:
    // Length of a UTF-8 sequence from its lead byte: 1 below 0x80, 4 from 0xF0, 3 from 0xE0,
    // otherwise 2, continuation bytes included.
    static int CharLen(unsigned char c) { return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2; }

    // The code point of the UTF-8 character at i (0xFFFD when its bytes are broken).
    uint32_t CodePoint(size_t i) const {
        const unsigned char c = static_cast<unsigned char>(m_s[i]);
        const int len = CharLen(c);
        if (len == 1) return c;
        if (i + static_cast<size_t>(len) > m_s.size()) return 0xFFFD;
        // Keeps the payload bits of the lead byte: for a 3-byte lead 0x7F >> 3 = 0x0F, so lead E4
        // gives 4 before the two continuation bytes add six bits each.
        uint32_t cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(m_s[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) return 0xFFFD;
            cp = (cp << 6) | (d & 0x3F);
        }
        return cp;
    }

    // Punctuation, symbols and full-width forms from a Chinese keyboard: never part of a
    // name, though their bytes look like those of the Chinese letters names may use.
    bool ForeignSymbol(size_t i) const {
        // The ranges cover the Unicode symbol blocks from 0x2000 to 0x2BFF, CJK symbols and
        // punctuation, CJK compatibility and small forms, and the half- and full-width forms, plus
        // the middle dot and the times and division signs.
        const uint32_t cp = CodePoint(i);
        return (cp >= 0x2000 && cp <= 0x2BFF) || (cp >= 0x3000 && cp <= 0x303F) ||
               (cp >= 0xFE30 && cp <= 0xFE6F) || (cp >= 0xFF00 && cp <= 0xFFEF) || cp == 0x00B7 ||
               cp == 0x00D7 || cp == 0x00F7;
    }

    [[noreturn]] void ThrowForeignSymbol(size_t i) const {
        const uint32_t cp = CodePoint(i);
        const int len = CharLen(static_cast<unsigned char>(m_s[i]));
        const std::string ch = m_s.substr(i, static_cast<size_t>(len));
        // The half-width character meant, where there is one.
        char meant = 0;
        // Full-width ASCII sits 0xFEE0 above its half-width form: the full-width ) is 0xFF09, and
        // 0xFF09 - 0xFEE0 = 0x29, the ASCII ).
        if (cp >= 0xFF01 && cp <= 0xFF5E)
            meant = static_cast<char>(cp - 0xFEE0);
        else if (cp == 0x3000)
            meant = ' ';
        else if (cp == 0x3001)
            meant = ',';
        else if (cp == 0x3002)
            meant = '.';
        else if (cp == 0x2018 || cp == 0x2019)
            meant = '\'';
        else if (cp == 0x201C || cp == 0x201D)
            meant = '"';
        else if (cp == 0x00D7)
            meant = '*';
        else if (cp == 0x00F7)
            meant = '/';
        std::string message = "公式不能使用的字符“" + ch + "”";
        // The ideographic space is named in words instead of quoting a half-width space.
        if (meant == ' ')
            message += "（全角空格），请改用半角空格";
        else if (meant)
            message += "，请改用半角的“" + std::string(1, meant) + "”";
        // The span is this character's own bytes, not a whole token.
        throw Failure{FormulaError::kBadChar, message, static_cast<int>(i),
                      static_cast<int>(i) + len};
    }

    // Skips whitespace and both kinds of comment, looping so that spaces and comments may follow
    // each other in any order; comments are only recognised between tokens, never inside quotes.
    void SkipSpaceAndComments() {
        for (;;) {
            while (m_i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_i]))) ++m_i;
            if (m_i < m_s.size() && m_s[m_i] == '{') {
                // Brace comments do not nest: the first } closes the comment, so in {a{b}c} the c}
                // that follows is read as code.
                size_t close = m_s.find('}', m_i);
                if (close == std::string::npos)
                    throw Failure{FormulaError::kUnterminatedText, "注释缺少结束的 }",
                                  static_cast<int>(m_i), static_cast<int>(m_s.size())};
                m_i = close + 1;
            } else if (m_s.compare(m_i, 2, "//") == 0) {
                while (m_i < m_s.size() && m_s[m_i] != '\n') ++m_i;
            } else {
                return;
            }
        }
    }

    const std::string& m_s;
    // Byte offset of the next unread character.
    size_t m_i = 0;
};

// Kind of value an expression leaves on the stack, as far as the compiler can tell.
enum class Shape { Number, Text, Unknown };

// Compiles the token list by recursive descent, one statement at a time, emitting into m_prog
// while m_depth tracks how many records the evaluator's stack would hold at each point.
class Parser {
public:
    Parser(std::vector<Token> toks, const std::vector<std::string>& params)
        : m_t(std::move(toks)), m_params(params), m_prog(std::make_shared<FormulaProgram>()) {}

    // Extra semicolons make empty statements, which are skipped; a formula with neither an output
    // line nor a draw call is refused.
    std::shared_ptr<FormulaProgram> Run() {
        while (Peek().kind != Tok::End) {
            if (Peek().kind == Tok::Semi) {
                ++m_p;
                continue;
            }
            Statement();
        }
        if (m_prog->lines.empty() && m_prog->drawFuncs.empty())
            throw Failure{FormulaError::kEmpty, "公式没有输出", 0, 0};
        // DropUnusedPlaces runs first because it removes instructions; MarkLastUses and the
        // verifier must see the final positions.
        DropUnusedPlaces();
        MarkLastUses();
        CheckDepth();
        MarkPriceLines(*m_prog);
        return m_prog;
    }

    // The places kept for copies that no later call needed, and copies no code reads: a
    // call shared at first and then found again inside a longer shared expression (STD(C,M)
    // within P*STD(C,M)) is read through the longer one's copy only. A copy nobody reads
    // would keep the result's array in the variable, and the operation after it could not
    // write over it.
    void DropUnusedPlaces() {
        auto& code = m_prog->code;
        std::vector<bool> read(m_prog->varNames.size(), false);
        for (const Instr& in : code)
            if (in.op == Op::LoadVar && in.a < read.size()) read[in.a] = true;
        // A variable counts as read only through LoadVar; CopyVar places whose hidden variable
        // nobody loads are removed together with the Nop places that no second occurrence filled.
        code.erase(std::remove_if(code.begin(), code.end(),
                                  [&](const Instr& in) {
                                      return in.op == Op::Nop ||
                                             (in.op == Op::CopyVar && in.a < read.size() &&
                                              !read[in.a]);
                                  }),
                   code.end());
    }

    // The evaluator sizes its stack from what the finished program really needs. A program
    // that needs more than the compiler counted, or does not add up, is not what the text
    // says: it is refused here rather than run.
    void CheckDepth() {
        // maxDepth, counted while compiling, keeps the peaks of code that ShareRepeated later
        // dropped; a failed check or a verified depth above it refuses the program, otherwise the
        // verified figure replaces it.
        const ProgramVerdict v = VerifyProgram(*m_prog);
        if (!v.ok || v.maxDepth > m_prog->maxDepth) {
            // The error points at the offending instruction's source when the verifier names one
            // inside the code, else at the start of the text.
            const Instr* at = v.at < m_prog->code.size() ? &m_prog->code[v.at] : nullptr;
            throw Failure{FormulaError::kTooComplex, "公式无法编译(内部错误)",
                          at ? at->srcFirst : 0, at ? at->srcLast : 0};
        }
        m_prog->maxDepth = v.maxDepth;
    }

private:
    // The last read of a variable may take its record instead of copying it, and an output
    // line whose variable is never read may take the record itself.
    void MarkLastUses() {
        // Walks the code backward, so the first LoadVar met for a variable is its last read in
        // program order and gets sub 1; for A:=C; X:A+1; Y:A*2 only the read in Y is marked. A
        // StoreLine gets sub 1 when unnamed (b is -1) or when no later instruction reads its
        // variable.
        std::vector<bool> seen(m_prog->varNames.size(), false);
        for (auto it = m_prog->code.rbegin(); it != m_prog->code.rend(); ++it) {
            if (it->op == Op::LoadVar) {
                it->sub = seen[it->a] ? 0 : 1;
                seen[it->a] = true;
            } else if (it->op == Op::StoreLine) {
                it->sub = (it->b < 0 || !seen[static_cast<size_t>(it->b)]) ? 1 : 0;
            }
        }
    }

    // Lookahead past the end returns the final End token, so it never leaves the vector.
    const Token& Peek(int ahead = 0) const {
        size_t i = m_p + static_cast<size_t>(ahead);
        return i < m_t.size() ? m_t[i] : m_t.back();
    }
    // Consumes a token but never moves past the final End token, so a parse that runs on keeps
    // seeing End.
    const Token& Next() { return m_t[m_p < m_t.size() - 1 ? m_p++ : m_p]; }

    [[noreturn]] void Fail(int code, const std::string& msg, const Token& t) {
        // A zero-width token such as End still gets a one-byte span, so the marked span is never
        // empty.
        int end = t.end > t.begin ? t.end : t.begin + 1;
        throw Failure{code, msg, t.begin, end};
    }

    // Consumes a token of the expected kind, or fails with a missing-item message pointing at
    // whatever stands there instead.
    void Expect(Tok kind, const char* what) {
        if (Peek().kind != kind) Fail(FormulaError::kSyntax, std::string("缺少") + what, Peek());
        ++m_p;
    }

    // Every instruction passes through here: it records the source span of its token for error
    // reports and adds depthChange to the compile-time depth, raising maxDepth at each new peak;
    // PushNum adds 1, a binary operation -1, a call with three arguments 1 - 3 = -2.
    void Emit(Instr in, int depthChange, const Token& at) {
        // Indexes into the program's tables are 16-bit.
        if (m_prog->code.size() >= kMaxTable || m_prog->texts.size() >= kMaxTable ||
            m_prog->elements.size() >= kMaxTable || m_prog->varNames.size() >= kMaxTable ||
            m_prog->lines.size() >= kMaxTable || m_prog->drawArgs.size() >= kMaxTable)
            Fail(FormulaError::kTooComplex, "公式太长", at);
        in.srcFirst = at.begin;
        in.srcLast = at.end;
        m_prog->code.push_back(in);
        m_depth += depthChange;
        if (m_depth > m_prog->maxDepth) m_prog->maxDepth = m_depth;
    }

    int FindVar(const std::string& name) const {
        auto it = m_vars.find(name);
        return it == m_vars.end() ? -1 : it->second;
    }
    // Parameter names are upper-cased at each comparison so they match the upper-cased
    // identifiers.
    int FindParam(const std::string& name) const {
        for (size_t i = 0; i < m_params.size(); ++i)
            if (Upper(m_params[i]) == name) return static_cast<int>(i);
        return -1;
    }

    // Handles NAME: expression (a named output line), NAME:= expression (an internal variable), a
    // bare expression (an unnamed output line) and a draw call. A name enters m_vars only after
    // its expression is compiled, so it is visible from the next statement on; inside its own
    // expression it resolves as a function or is unknown.
    void Statement() {
        const Token& first = Peek();
        std::string name;
        bool output = true;
        bool named = false;
        if (first.kind == Tok::Ident &&
            (Peek(1).kind == Tok::Colon || Peek(1).kind == Tok::Assign)) {
            name = first.text;
            output = Peek(1).kind == Tok::Colon;
            named = true;
            // A name may be defined once and never with a parameter's name, though it may hide a
            // function of the same name.
            if (FindVar(name) >= 0 || FindParam(name) >= 0)
                Fail(FormulaError::kDuplicateName, "名称重复定义: " + name, first);
            if (name.find_first_of("$#") != std::string::npos)
                Fail(FormulaError::kSyntax, "名称不能含有 $ 或 #", first);
            // Skips the name and its : or :=.
            m_p += 2;
        }

        const FunctionInfo* f = Peek().kind == Tok::Ident ? FindFunction(Peek().text) : nullptr;
        // A draw function is recognised only at the start of an unnamed statement and only with
        // parentheses; anywhere else Identifier or CallBody refuses it.
        if (f && f->cls == FunctionClass::Draw && Peek(1).kind == Tok::LParen) {
            if (named) Fail(FormulaError::kDrawInExpression, "绘图函数不能赋给名称", Peek());
            DrawStatement(*f);
            return;
        }

        Expression();
        LineStyle style;
        style.name = name;
        Attributes(style);
        EndOfStatement();

        // An output line pops the expression's record (depth -1) into line slot a; b links it to
        // its variable, -1 when unnamed, which MarkLastUses reads.
        if (output) {
            int var = -1;
            if (named) {
                var = static_cast<int>(m_prog->varNames.size());
                m_prog->varNames.push_back(name);
                m_vars[name] = var;
            }
            Instr in{Op::StoreLine};
            in.a = static_cast<uint16_t>(m_prog->lines.size());
            in.b = var;
            m_prog->lines.push_back(style);
            Emit(in, -1, first);
        } else {
            int var = static_cast<int>(m_prog->varNames.size());
            m_prog->varNames.push_back(name);
            m_vars[name] = var;
            Instr in{Op::StoreVar};
            in.a = static_cast<uint16_t>(var);
            Emit(in, -1, first);
        }
    }

    // A statement ends at a semicolon or at the end of the text; any other token after it is
    // reported as a missing semicolon.
    void EndOfStatement() {
        if (Peek().kind == Tok::Semi) {
            ++m_p;
            return;
        }
        if (Peek().kind != Tok::End) Fail(FormulaError::kSyntax, "缺少分号", Peek());
    }

    // A call's arguments up to and including ")", each compiled by `each`, their number
    // checked against what the function takes.
    template <class Each>
    int Arguments(const FunctionInfo& f, const Token& nameTok, Each each) {
        int count = 0;
        if (Peek().kind != Tok::RParen) {
            for (;;) {
                each();
                ++count;
                if (Peek().kind != Tok::Comma) break;
                ++m_p;
            }
        }
        const Token& close = Peek();
        Expect(Tok::RParen, ")");
        // Arguments are compiled in written order, so the first ends up deepest on the stack; a
        // negative maxArgs sets no upper limit, and the error spans from the function name to the
        // closing parenthesis.
        if (count < f.minArgs || (f.maxArgs >= 0 && count > f.maxArgs))
            throw Failure{FormulaError::kArgCount, std::string("参数个数不对: ") + f.name,
                          nameTok.begin, close.end};
        return count;
    }

    // Each argument is compiled and popped at once into its own drawArgs slot, so a draw call's
    // arguments occupy the contiguous range [firstArg, firstArg + count) that the
    // CIndicatorDrawFunc records.
    void DrawStatement(const FunctionInfo& f) {
        const Token& nameTok = Next();
        Expect(Tok::LParen, "(");
        int firstArg = static_cast<int>(m_prog->drawArgs.size());
        int count = Arguments(f, nameTok, [&] {
            Expression();
            Instr in{Op::StoreDrawArg};
            in.a = static_cast<uint16_t>(m_prog->drawArgs.size());
            m_prog->drawArgs.emplace_back();
            Emit(in, -1, nameTok);
        });
        LineStyle style;
        Attributes(style);
        EndOfStatement();
        // The attributes after ) are kept in the first argument's slot, named after the function;
        // a call with no arguments has no slot, and its attributes are dropped.
        if (count > 0) {
            LineStyle& a0 = m_prog->drawArgs[static_cast<size_t>(firstArg)];
            a0 = style;
            a0.name = f.name;
        }
        CIndicatorDrawFunc df;
        df.m_nKind = f.id;
        df.m_nFirst = firstArg;
        df.m_nEnd = firstArg + count;
        m_prog->drawFuncs.push_back(df);
    }

    // True when s is the prefix followed by at least one digit and nothing else, with their value
    // in value; stopping once v exceeds 100000 keeps v * 10 + 9 within int. LINETHICK3 gives 3,
    // LINETHICK alone gives false.
    static bool DigitsSuffix(const std::string& s, const char* prefix, int& value) {
        size_t n = std::char_traits<char>::length(prefix);
        if (s.size() <= n || s.compare(0, n, prefix) != 0) return false;
        int v = 0;
        for (size_t i = n; i < s.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i])) || v > 100000) return false;
            v = v * 10 + (s[i] - '0');
        }
        value = v;
        return true;
    }

    // Reads the comma-separated attribute words after an expression into style; words are already
    // upper-case, and a number above its own ceiling falls through to the unknown-attribute error.
    void Attributes(LineStyle& style) {
        while (Peek().kind == Tok::Comma) {
            ++m_p;
            const Token& t = Peek();
            if (t.kind != Tok::Ident) Fail(FormulaError::kBadAttribute, "逗号后应为线形或颜色", t);
            ++m_p;
            const std::string& w = t.text;
            int v = 0;
            const FunctionInfo* f = FindFunction(w);
            if (f && f->cls == FunctionClass::Style) {
                style.style = static_cast<int16_t>(f->id);
            } else if (f && f->cls == FunctionClass::Colour) {
                style.ownColor = 1;
                style.color = static_cast<uint32_t>(f->value);
            } else if (w.size() == 11 && w.compare(0, 5, "COLOR") == 0 &&
                       w.find_first_not_of("0123456789ABCDEF", 5) == std::string::npos) {
                // COLOR followed by exactly six hex digits (5 + 6 = 11 characters) is read as a
                // hex value: COLOR0000FF gives 0xFF.
                style.ownColor = 1;
                style.color = static_cast<uint32_t>(std::strtoul(w.c_str() + 5, nullptr, 16));
            } else if (DigitsSuffix(w, "LINETHICK", v) && v <= 9) {
                style.thick = static_cast<int16_t>(v);
            } else if (DigitsSuffix(w, "LAYER", v) && v <= 7) {
                style.layer = static_cast<int16_t>(v);
            } else if (DigitsSuffix(w, "SHIFT", v) && v <= 10000) {
                style.shift = static_cast<int16_t>(v);
            } else if (DigitsSuffix(w, "VALIGN", v) && v <= 2) {
                style.valign = static_cast<int16_t>(v);
            } else if (DigitsSuffix(w, "ALIGN", v) && v <= 2) {
                style.halign = static_cast<int16_t>(v);
            } else if (w == "NOTEXT") {
                style.noTitle = 1;
            } else if (w == "MAINMARK") {
                style.mainChart = 1;
            } else {
                Fail(FormulaError::kBadAttribute, "不认识的线形或颜色: " + w, t);
            }
        }
    }

    // The binary operators, lowest precedence first, each level left-associative:
    //   OR || ; AND && ; < <= > >= = == <> != ; + - ; * /
    // Only the logical operators take text operands.
    struct OpSpelling {
        const char* text;
        bool word;  // a word (OR) rather than an operator token (||)
        BinOp op;
    };
    struct OpLevel {
        std::vector<OpSpelling> ops;
        // Operands at this level must not be text.
        bool numbersOnly;
    };
    static constexpr int kOpLevels = 5;
    // Precedence levels from loosest to tightest, built once; Binary(i) parses level i's operators
    // over operands of level i + 1.
    static const OpLevel& Level(int i) {
        static const OpLevel levels[kOpLevels] = {
            {{{"OR", true, BinOp::Or}, {"||", false, BinOp::Or}}, false},
            {{{"AND", true, BinOp::And}, {"&&", false, BinOp::And}}, false},
            {{{"<", false, BinOp::Lt},
              {"<=", false, BinOp::Le},
              {">", false, BinOp::Gt},
              {">=", false, BinOp::Ge},
              {"=", false, BinOp::Eq},
              {"==", false, BinOp::Eq},
              {"<>", false, BinOp::Ne},
              {"!=", false, BinOp::Ne}},
             true},
            {{{"+", false, BinOp::Add}, {"-", false, BinOp::Sub}}, true},
            {{{"*", false, BinOp::Mul}, {"/", false, BinOp::Div}}, true},
        };
        return levels[i];
    }

    Shape Expression() { return Binary(0); }
    // Parses a left-associative chain at one level, so A-B-C compiles as (A-B)-C. After each
    // operator the chain so far, from startTok, is offered to ShareRepeated; startCode and
    // startDepth are taken before the left operand because a shared chain is replaced from its
    // first instruction.
    Shape Binary(int level) {
        if (level == kOpLevels) return Unary();
        const OpLevel& ops = Level(level);
        const size_t startTok = m_p, startCode = m_prog->code.size();
        const int startDepth = m_depth;
        Shape s = Binary(level + 1);
        for (;;) {
            const OpSpelling* found = nullptr;
            for (const OpSpelling& o : ops.ops)
                if (o.word ? IsWord(o.text) : IsOp(o.text)) {
                    found = &o;
                    break;
                }
            if (!found) return s;
            const Token& t = Next();
            if (ops.numbersOnly) NumberOperand(s, t);
            Shape right = Binary(level + 1);
            if (ops.numbersOnly) NumberOperand(right, t);
            EmitBinary(found->op, t);
            // Any operator's result counts as Unknown, never as Number.
            s = Shape::Unknown;
            // An operation written twice on the same operands (BOLL+P*STD(C,M) and
            // BOLL-P*STD(C,M)) computes once, as calls do. Short ones only: the key is the
            // expression's text, and a long chain of terms would make a key per term.
            if (m_p - startTok <= kMaxSharedTokens) ShareRepeated(startTok, startCode, startDepth, t);
        }
    }
    // Prefix -, ! and NOT apply right to left, so --A negates twice, each level counted by
    // NestGuard; the operand must not be text, and the Unary instruction replaces the top record
    // with no change of depth.
    Shape Unary() {
        if (IsOp("-") || IsOp("!") || IsWord("NOT")) {
            // NOT followed by ( is compiled through Primary as a call named NOT.
            if (IsWord("NOT") && Peek(1).kind == Tok::LParen) return Primary();
            NestGuard nest(*this, Peek());
            const Token& t = Next();
            NumberOperand(Unary(), t);
            Instr in{Op::Unary};
            in.sub = static_cast<uint8_t>(t.text == "-" ? UnOp::Neg : UnOp::Not);
            Emit(in, 0, t);
            return Shape::Unknown;
        }
        // Unary + emits nothing; it only checks that its operand is not text and keeps the
        // operand's shape.
        if (IsOp("+")) {
            NestGuard nest(*this, Peek());
            const Token& t = Next();
            Shape s = Unary();
            NumberOperand(s, t);
            return s;
        }
        return Primary();
    }

    // Only a shape known to be Text is refused; Unknown and Number pass.
    void NumberOperand(Shape s, const Token& at) {
        if (s == Shape::Text) Fail(FormulaError::kBadArgument, "文字不能参与运算", at);
    }

    bool IsOp(const char* op) const { return Peek().kind == Tok::Op && Peek().text == op; }
    bool IsWord(const char* w) const { return Peek().kind == Tok::Ident && Peek().text == w; }

    void EmitBinary(BinOp op, const Token& at) {
        Instr in{Op::Binary};
        in.sub = static_cast<uint8_t>(op);
        Emit(in, -1, at);
    }

    void PushNumber(double v, const Token& at) {
        Instr in{Op::PushNum};
        in.num = v;
        Emit(in, 1, at);
    }
    // Adds a new texts entry on every call, unlike NameIndex, which reuses an entry with equal
    // content.
    void PushText(const std::string& s, const Token& at) {
        Instr in{Op::PushText};
        in.a = static_cast<uint16_t>(m_prog->texts.size());
        m_prog->texts.push_back(s);
        Emit(in, 1, at);
    }

    // Nesting is bounded so that no formula text can exhaust the stack of the compiler.
    struct NestGuard {
        NestGuard(Parser& p, const Token& at) : parser(p) {
            // Counts one level per Primary or prefix operator for as long as the guard lives; the
            // 201st nested level fails.
            if (++parser.m_nesting > kMaxNesting)
                parser.Fail(FormulaError::kTooComplex, "公式嵌套太深", at);
        }
        ~NestGuard() { --parser.m_nesting; }
        Parser& parser;
    };
    static constexpr int kMaxNesting = 200;

    // Compiles one operand, a number, text, indicator reference, parenthesised expression or
    // identifier, and reports the shape it leaves.
    Shape Primary() {
        const Token& t = Peek();
        NestGuard nest(*this, t);
        switch (t.kind) {
            case Tok::Number:
                ++m_p;
                PushNumber(t.number, t);
                return Shape::Number;
            case Tok::Text:
                ++m_p;
                // The limit counts bytes: a text of 3-byte Chinese characters holds at most 42 of
                // them (126 bytes), since 43 make 129.
                if (t.text.size() >= 128) Fail(FormulaError::kBadArgument, "文字太长", t);
                PushText(t.text, t);
                return Shape::Text;
            case Tok::RefText: {
                // "NAME.LINE#PERIOD": another indicator's line on this security.
                ++m_p;
                if (t.text.empty() || t.text.size() >= 128)
                    Fail(FormulaError::kBadArgument, "指标引用不正确", t);
                // Builds the same stack as INDREF('', text) with no parameters: an empty security,
                // the reference text and a parameter count of 0, then the slot-37 evaluator
                // (base_slot::kIndicatorReference) with three records; three pushes and the call's
                // -2 leave one record.
                PushText("", t);
                PushText(t.text, t);
                PushNumber(0, t);
                Instr in{Op::CallBase};
                in.a = 37;
                in.b = 3;
                in.name = NameIndex("INDREF");
                Emit(in, -2, t);
                return Shape::Unknown;
            }
            case Tok::LParen: {
                ++m_p;
                // Parentheses only group: the inner shape passes through, so ('A') is still known
                // as text.
                Shape s = Expression();
                Expect(Tok::RParen, ")");
                return s;
            }
            case Tok::Ident:
                return Identifier();
            default:
                // At the end of the text the message says the formula is incomplete rather than
                // that a value is expected.
                if (t.kind == Tok::End) Fail(FormulaError::kSyntax, "公式不完整", t);
                Fail(FormulaError::kSyntax, "此处应为数值或名称", t);
        }
    }

    // A name resolves in this order: a call when ( follows, then a variable, a parameter, and last
    // a catalogued function or series, so a variable hides a function of the same name.
    Shape Identifier() {
        const Token& t = Next();
        const std::string& w = t.text;
        if (Peek().kind == Tok::LParen) return Call(t);
        if (int v = FindVar(w); v >= 0) {
            Instr in{Op::LoadVar};
            in.a = static_cast<uint16_t>(v);
            Emit(in, 1, t);
            return Shape::Unknown;
        }
        if (int p = FindParam(w); p >= 0) {
            Instr in{Op::PushParam};
            in.a = static_cast<uint16_t>(p);
            Emit(in, 1, t);
            return Shape::Number;
        }
        // SECURITY$NAME#PERIOD
        std::string secu, name = w, period;
        // The part before the first $ is the security, then the part after the first # is the
        // period: X$C#P gives security X, name C and period P.
        if (size_t d = name.find('$'); d != std::string::npos) {
            secu = name.substr(0, d);
            name = name.substr(d + 1);
        }
        if (size_t h = name.find('#'); h != std::string::npos) {
            period = name.substr(h + 1);
            name = name.substr(0, h);
        }
        const FunctionInfo* f = FindFunction(name);
        if (!f) Fail(FormulaError::kUnknownName, "未知的名称: " + name, t);
        // Only series accept a security or a period.
        if (f->cls != FunctionClass::Series && (!secu.empty() || !period.empty()))
            Fail(FormulaError::kUnknownName, "只有行情数据可以指定证券或周期: " + name, t);
        switch (f->cls) {
            case FunctionClass::Series: {
                ElementSpec e;
                e.slot = static_cast<uint16_t>(f->slot);
                if (!secu.empty()) {
                    // An empty code back from GetCode is taken as an unrecognised security text.
                    e.secu = IndCommonSpace::GetCode(secu);
                    if (e.secu.m_strCode.empty())
                        Fail(FormulaError::kUnknownName, "证券代码不正确: " + secu, t);
                }
                if (!period.empty() &&
                    !IndCommonSpace::Trans2DataType(period, e.dataType, e.period))
                    Fail(FormulaError::kBadPeriod, "不认识的周期: " + period, t);
                // Each series reference gets its own element entry, even when the same series is
                // named again; the Load instruction indexes it and pushes one record.
                Instr in{Op::Load};
                in.a = static_cast<uint16_t>(m_prog->elements.size());
                in.name = NameIndex(f->canonical);
                m_prog->elements.push_back(e);
                Emit(in, 1, t);
                // Only the code and name series are known to be text; every other series is
                // Unknown.
                return f->slot == load_slot::kCode || f->slot == load_slot::kName ? Shape::Text
                                                                                  : Shape::Unknown;
            }
            case FunctionClass::Constant:
                PushNumber(f->value, t);
                return Shape::Number;
            case FunctionClass::Colour:
                // Colours are pushed as numbers converted by ColorToDouble.
                PushNumber(IndCommonSpace::ColorToDouble(static_cast<uint32_t>(f->value)), t);
                return Shape::Number;
            case FunctionClass::Style:
                Fail(FormulaError::kSyntax, "线形只能写在逗号之后: " + name, t);
            case FunctionClass::Draw:
                Fail(FormulaError::kDrawInExpression, "绘图函数不能用在表达式中: " + name, t);
            default:
                // Any other function may be written without parentheses only when it takes no
                // arguments; it is then called with none and pushes one record.
                if (f->minArgs == 0) {
                    Instr in{f->cls == FunctionClass::Core ? Op::CallCore : Op::CallBase};
                    in.a = f->cls == FunctionClass::Core ? f->id : static_cast<uint16_t>(f->slot);
                    in.name = NameIndex(f->canonical);
                    Emit(in, 1, t);
                    return Shape::Unknown;
                }
                Fail(FormulaError::kArgCount, std::string("缺少参数: ") + f->name, t);
        }
    }

    // Calls written twice with the same text compute once: the language has no side effects.
    // A name may stand for a series at one call and for a variable defined since at the next
    // (VOLUME:=C), so the key holds what each name means where the call stands, not its text.
    std::string CallKey(size_t from, size_t to) const {
        // Each token adds its kind letter ('a' plus its Tok value), its text or its number printed
        // with 17 significant digits so distinct doubles give distinct keys, and a 0x1F separator;
        // a name not followed by ( that is a variable adds =v and its index. MA(C,5), with no
        // variable C, gives bMA, k, bC, i, c5 and l, each followed by 0x1F.
        std::string key;
        for (size_t i = from; i <= to && i < m_t.size(); ++i) {
            const Token& t = m_t[i];
            key += static_cast<char>('a' + static_cast<int>(t.kind));
            if (t.kind == Tok::Number) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.17g", t.number);
                key += buf;
            } else {
                key += t.text;
            }
            if (t.kind == Tok::Ident && !(i + 1 < m_t.size() && m_t[i + 1].kind == Tok::LParen)) {
                if (int v = FindVar(t.text); v >= 0) key += "=v" + std::to_string(v);
            }
            key += '\x1f';
        }
        return key;
    }

    // startTok is the name token Identifier already consumed, so the key spans from the name to
    // the closing parenthesis.
    Shape Call(const Token& nameTok) {
        size_t startTok = m_p - 1;
        size_t startCode = m_prog->code.size();
        int startDepth = m_depth;
        Shape shape = CallBody(nameTok);
        ShareRepeated(startTok, startCode, startDepth, nameTok);
        return shape;
    }

    // The value the code from startCode computes, written as the tokens from startTok on:
    // the first time, a place is kept after it for a copy a later identical expression may
    // read; a later time, its code gives way to reading that copy.
    void ShareRepeated(size_t startTok, size_t startCode, int startDepth, const Token& at) {
        // A first occurrence is recorded with a Nop place after its code. At the second, that Nop
        // becomes CopyVar into a new hidden variable with an empty name that no formula text can
        // reach, and this occurrence's code is cut back to startCode and replaced by one LoadVar;
        // later occurrences only load. The depth is restored to startDepth before the load adds
        // one.
        std::string key = CallKey(startTok, m_p - 1);
        auto it = m_calls.find(key);
        if (it == m_calls.end()) {
            // A place for the copy of the result that a later identical expression will
            // read. Code already emitted never moves: the expressions being compiled around
            // this one hold their start positions, and an insertion here would leave those
            // behind.
            m_calls.emplace(std::move(key), CallSite{startCode, m_prog->code.size(), -1});
            // The place counts as no change of depth, and the CopyVar written over it keeps that
            // count.
            Emit(Instr{Op::Nop}, 0, at);
            return;
        }
        CallSite& site = it->second;
        if (site.var < 0) {
            site.var = static_cast<int>(m_prog->varNames.size());
            m_prog->varNames.emplace_back();
            Instr& copy = m_prog->code[site.copyAt];
            copy.op = Op::CopyVar;
            copy.a = static_cast<uint16_t>(site.var);
        }
        // Only the end of the code is cut, so everything before startCode, the first occurrence
        // and its copy included, keeps its position.
        m_prog->code.resize(startCode);
        // Expressions first seen inside the dropped code no longer exist.
        for (auto i = m_calls.begin(); i != m_calls.end();) {
            // The matched site began before startCode, so this sweep keeps it and the reference
            // site still refers to it.
            if (i->second.begin >= startCode)
                i = m_calls.erase(i);
            else
                ++i;
        }
        m_depth = startDepth;
        Instr load{Op::LoadVar};
        load.a = static_cast<uint16_t>(site.var);
        Emit(load, 1, at);
    }

    // Compiles a call's arguments in written order and then the call, whose b holds the argument
    // count and whose depth change 1 - count replaces the arguments with the result.
    Shape CallBody(const Token& nameTok) {
        const FunctionInfo* f = FindFunction(nameTok.text);
        // Series, constants, colours and styles cannot be called; an unknown name gets its own
        // message.
        if (!f || f->cls == FunctionClass::Series || f->cls == FunctionClass::Constant ||
            f->cls == FunctionClass::Colour || f->cls == FunctionClass::Style) {
            if (!f) Fail(FormulaError::kUnknownName, "未知的函数: " + nameTok.text, nameTok);
            Fail(FormulaError::kSyntax, "不是函数: " + nameTok.text, nameTok);
        }
        if (f->cls == FunctionClass::Draw)
            Fail(FormulaError::kDrawInExpression, "绘图函数不能用在表达式中: " + nameTok.text,
                 nameTok);
        ++m_p;  // (
        std::vector<Shape> shapes;
        int count = Arguments(*f, nameTok, [&] { shapes.push_back(Expression()); });
        Instr in{};
        if (f->cls == FunctionClass::Core) {
            // Core functions take no text argument.
            for (Shape s : shapes) NumberOperand(s, nameTok);
            in.op = Op::CallCore;
            in.a = f->id;
            in.b = count;
            in.name = NameIndex(f->canonical);
            Emit(in, 1 - count, nameTok);
            return Shape::Unknown;
        }
        if (f->slot == base_slot::kIndicatorReference) {
            // INDREF(security, 'NAME.LINE#PERIOD', parameters...): the parameter count goes on top.
            PushNumber(count - 2, nameTok);
            // Example: INDREF(S,'X',5,10) has 4 arguments, so 2 is pushed as the parameter count
            // and the call takes 5 records.
            ++count;
        }
        if (f->slot == base_slot::kWindow) {
            // The window evaluators read the series on top and the period below it.
            Instr swap{Op::Swap};
            // Arguments are pushed in written order; the Swap counts as no change of depth.
            Emit(swap, 0, nameTok);
        }
        in.op = Op::CallBase;
        in.a = static_cast<uint16_t>(f->slot);
        in.b = count;
        in.name = NameIndex(f->canonical);
        Emit(in, 1 - count, nameTok);
        return Shape::Unknown;
    }

    // Finds or appends name in the texts table by linear search, so each function name is stored
    // once however often it is called; a literal text with the same content may share the entry.
    uint16_t NameIndex(const char* name) {
        for (size_t i = 0; i < m_prog->texts.size(); ++i)
            if (m_prog->texts[i] == name) return static_cast<uint16_t>(i);
        m_prog->texts.push_back(name);
        return static_cast<uint16_t>(m_prog->texts.size() - 1);
    }

    // All tokens, closed by the End token.
    std::vector<Token> m_t;
    // Index of the next unread token.
    size_t m_p = 0;
    // Reference to the caller's parameter names, which must outlive the parser.
    const std::vector<std::string>& m_params;
    std::shared_ptr<FormulaProgram> m_prog;
    // Visible names to their variable indexes; hidden shared-result variables are never entered
    // here.
    std::unordered_map<std::string, int> m_vars;
    struct CallSite {
        size_t begin;   // the call's first instruction
        size_t copyAt;  // the place kept after its last one for a copy of its result
        int var;        // the hidden variable holding that copy, -1 while none
    };
    // CallKey text to the first occurrence of a call or short operator chain.
    std::unordered_map<std::string, CallSite> m_calls;
    // Compile-time count of records on the evaluator's stack at the current point.
    int m_depth = 0;
    // Current depth of Primary and prefix-operator nesting, bounded by kMaxNesting.
    int m_nesting = 0;
    // Emit refuses a formula once any program table reaches this many entries.
    static constexpr size_t kMaxTable = 60000;
    // Operator chains longer than this many tokens are not offered for sharing; calls are shared
    // at any length.
    static constexpr size_t kMaxSharedTokens = 64;
};

// Byte offset -> character index in UTF-8 text.
int CharIndex(const std::string& s, int byteOffset) {
    // Counts the bytes before byteOffset that are not UTF-8 continuation bytes (10xxxxxx): for a
    // 3-byte Chinese character followed by A, offset 3 gives 1 and offset 4 gives 2; offsets past
    // the end count the whole text.
    int n = 0;
    for (int i = 0; i < byteOffset && i < static_cast<int>(s.size()); ++i)
        if ((static_cast<unsigned char>(s[static_cast<size_t>(i)]) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

// Returns the compiled program, or nullptr with error filled in; only Failure is caught, so any
// other exception reaches the caller.
std::shared_ptr<const FormulaProgram> CompileFormula(const std::string& source,
                                                     const std::vector<std::string>& paramNames,
                                                     CompileError& error) {
    // The error is reset first, so a success leaves it in its default state.
    error = {};
    try {
        Lexer lexer(source);
        // The lexer runs over the whole source before parsing begins, so a bad character anywhere
        // is reported ahead of a syntax error earlier in the text.
        Parser parser(lexer.Run(), paramNames);
        return parser.Run();
    } catch (const Failure& f) {
        error.code = f.code;
        error.message = f.message;
        // Byte offsets become character indexes; end was exclusive, so last is the index just past
        // the marked text, kept no smaller than first.
        error.first = CharIndex(source, f.begin);
        error.last = CharIndex(source, f.end);
        if (error.last < error.first) error.last = error.first;
        return nullptr;
    }
}
