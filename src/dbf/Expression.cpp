/*
 * Turns the text of an xBase-style expression into a tree of typed nodes, evaluates that tree
 * against records, and encodes the results as index keys. compile() splits the text into tokens,
 * parses them by recursive descent and checks operand types as the nodes are built, so eval()
 * walks the finished tree without checking types again. Key length and decimals are fixed from the
 * root node at compile time, which gives the keys of one expression a common width. Copies of an
 * Expression share one compiled program, which the code here only reads once compile() has
 * returned.
 */
#include "Expression.h"

#include <algorithm>
#include <cstring>

namespace norvik::dbf {

// The compiled form of an expression: a tree of nodes in one vector (named, not file-local, as the
// program object holds them).
namespace compiled {

// Eq and EqExact differ for texts only: Eq compares with blank padding, EqExact byte for byte
// including the length.
enum class Op : uint8_t {
    Lit, Field, Add, Concat, Sub, Neg,
    Eq, EqExact, Ne, Lt, Le, Gt, Ge, Contains,
    Not, And, Or,
    Upper, Dtos, Descend, PadL, PadR, LTrim, Trim, AllTrim, Str, Val
};

// Children are held as indexes rather than pointers, because the vector grows and moves while the
// tree is being built. A child is added before its parent, so a and b are lower than the parent's
// own index.
struct Node {
    Op op = Op::Lit;
    XbType type = XbType::Logic;
    // Operands, -1 when absent. Operators and functions with one operand use a only.
    int a = -1, b = -1;
    int width = 0;    // C: widest result; N: natural width
    int decimals = 0; // N: natural decimals
    int n = 0, m = 0; // PADL/PADR length; STR length and decimals
    XbValue lit;
    XbField field;
};

} // namespace compiled

namespace {

using compiled::Node;
using compiled::Op;

const char *typeName(XbType t)
{
    switch (t) {
    case XbType::Char: return "text";
    case XbType::Num: return "number";
    case XbType::Date: return "date";
    case XbType::Logic: return "logical";
    }
    return "?";
}

// Ident covers both field and function names; parsePrimary tells them apart by whether "("
// follows.
enum class Tok { End, Ident, Number, String, True, False, Plus, Minus, Eq, EqEq, Ne, Lt, Le, Gt, Ge, Dollar,
                 Not, And, Or, LParen, RParen, Comma };

struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier upper-cased, number text, string bytes
    int pos = 0;      // 1-based
};

// Plain ASCII ranges, independent of the locale. A byte above 127 can therefore stand inside a
// text literal but not in a name.
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters only, for names and dotted words. The UPPER function changes record data
// through xbUpper instead.
std::string upperAscii(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 0x20);
    return u;
}

} // namespace

// Position is 1-based and goes into the message as well as into the member, so a caller can show
// the text or mark the spot.
ExpressionError::ExpressionError(const std::string &expression, int position, const std::string &detail)
    : std::runtime_error("Error in expression \"" + expression + "\" at position " + std::to_string(position)
                         + ": " + detail),
      m_position(position), m_detail(detail)
{
}

// The finished result of a compile. keyLength and keyDecimals come from the root's natural width
// and are what key() passes to encodeKey.
struct Expression::Program {
    std::string text;
    std::vector<Node> nodes;
    int root = -1;
    XbType type = XbType::Logic;
    int keyLength = 0;
    int keyDecimals = 0;
    std::vector<int> fields; // handles of the Field nodes, distinct, ascending
};

namespace {

// One method per precedence level, loosest first: OR, AND, NOT, comparison, binary + and -, unary
// sign, primary. Each returns the index of the node it built. An object serves one compile, since
// the token list and position are not reset.
class Compiler {
public:
    Compiler(std::string_view text, const XbRecord &layout, std::vector<Node> &nodes)
        : m_text(text), m_layout(layout), m_nodes(nodes) {}

    // The parser stops at the first token it cannot use, so anything but End here is left-over
    // text. For example, "A B" parses A and then fails at position 3 with "unexpected name B".
    int compile()
    {
        tokenize();
        const int root = parseOr();
        if (cur().kind != Tok::End)
            fail(cur().pos, "unexpected " + describe(cur()));
        return root;
    }

    [[noreturn]] void fail(int pos, const std::string &detail) const
    {
        throw ExpressionError(std::string(m_text), pos, detail);
    }

private:
    // A view and a reference, so the text and the layout must outlive the compiler.
    std::string_view m_text;
    const XbRecord &m_layout;
    std::vector<Node> &m_nodes;
    std::vector<Token> m_tokens;
    size_t m_at = 0;
    int m_depth = 0;

    // Bounds the parser's own recursion, which runs through NOT, unary signs, parentheses and
    // calls; each of them holds a guard while it parses its operand. When the constructor throws,
    // the destructor does not run and the count stays raised, which does not matter because the
    // compile is abandoned.
    struct DepthGuard {
        Compiler &c;
        DepthGuard(Compiler &comp, int pos) : c(comp)
        {
            if (++c.m_depth > Expression::MaxNesting)
                c.fail(pos, "nested more than " + std::to_string(Expression::MaxNesting) + " levels deep");
        }
        ~DepthGuard() { --c.m_depth; }
    };

    static std::string describe(const Token &t)
    {
        switch (t.kind) {
        case Tok::End: return "end of expression";
        case Tok::Ident: return "name " + t.text;
        case Tok::Number: return "number " + t.text;
        case Tok::String: return "text literal";
        case Tok::Comma: return "\",\"";
        case Tok::RParen: return "\")\"";
        case Tok::LParen: return "\"(\"";
        default: return "operator";
        }
    }

    // Stays within the list because tokenize() ends it with an End token. parsePrimary may take
    // that token, but then fails without looking at cur() again.
    const Token &cur() const { return m_tokens[m_at]; }
    Token take() { return m_tokens[m_at++]; }

    // Reads the whole text before parsing starts, so a bad character near the end is reported
    // ahead of a grammar error near the beginning.
    void tokenize()
    {
        const std::string_view s = m_text;
        size_t i = 0;
        while (true) {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
                ++i;
            Token t;
            t.pos = int(i) + 1;
            if (i >= s.size()) {
                m_tokens.push_back(t);
                return;
            }
            const char c = s[i];
            if (c == '"' || c == '\'') {
                // The literal runs to the next quote of the same kind, with no escape character. A
                // text holding one kind of quote is written inside the other, as in 'a"b'.
                const size_t end = s.find(c, i + 1);
                if (end == std::string_view::npos)
                    fail(t.pos, "text literal not closed");
                t.kind = Tok::String;
                t.text.assign(s.substr(i + 1, end - i - 1));
                i = end + 1;
            } else if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
                // A point belongs to the number only when a digit follows and no point came
                // before. So "5.AND." gives 5 and then .AND., while "1.5.2" gives 1.5 and .2,
                // which the parser then refuses.
                size_t j = i;
                bool point = false;
                while (j < s.size() && (isDigit(s[j]) || (s[j] == '.' && !point && j + 1 < s.size()
                                                           && isDigit(s[j + 1])))) {
                    point = point || s[j] == '.';
                    ++j;
                }
                t.kind = Tok::Number;
                t.text.assign(s.substr(i, j - i));
                i = j;
            } else if (c == '.') {
                // Dotted words: the closing point is required and the word is matched without
                // regard to case, so .t. and .T. are the same.
                size_t j = i + 1;
                while (j < s.size() && isIdentStart(s[j]))
                    ++j;
                const std::string word = upperAscii(s.substr(i + 1, j - i - 1));
                if (j >= s.size() || s[j] != '.' || word.empty())
                    fail(t.pos, "unexpected \".\"");
                if (word == "T")
                    t.kind = Tok::True;
                else if (word == "F")
                    t.kind = Tok::False;
                else if (word == "AND")
                    t.kind = Tok::And;
                else if (word == "OR")
                    t.kind = Tok::Or;
                else if (word == "NOT")
                    t.kind = Tok::Not;
                else
                    fail(t.pos, "unknown word ." + word + ".");
                i = j + 1;
            } else if (isIdentStart(c)) {
                size_t j = i;
                while (j < s.size() && isIdentChar(s[j]))
                    ++j;
                t.text = upperAscii(s.substr(i, j - i));
                // The bare words AND, OR and NOT are operators as well, so a field with one of
                // these names cannot be reached from an expression.
                t.kind = t.text == "AND" ? Tok::And : t.text == "OR" ? Tok::Or : t.text == "NOT" ? Tok::Not
                                                                                          : Tok::Ident;
                i = j;
            } else {
                // One byte of look-ahead for the two-byte operators; the zero used at the end of
                // the text matches none of them. "#", "!=" and "<>" all become Ne, and "!" alone
                // becomes Not.
                const char n = i + 1 < s.size() ? s[i + 1] : '\0';
                int len = 1;
                switch (c) {
                case '+': t.kind = Tok::Plus; break;
                case '-': t.kind = Tok::Minus; break;
                case '$': t.kind = Tok::Dollar; break;
                case '#': t.kind = Tok::Ne; break;
                case '(': t.kind = Tok::LParen; break;
                case ')': t.kind = Tok::RParen; break;
                case ',': t.kind = Tok::Comma; break;
                case '=':
                    if (n == '=') { t.kind = Tok::EqEq; len = 2; } else t.kind = Tok::Eq;
                    break;
                case '!':
                    if (n == '=') { t.kind = Tok::Ne; len = 2; } else t.kind = Tok::Not;
                    break;
                case '<':
                    if (n == '=') { t.kind = Tok::Le; len = 2; }
                    else if (n == '>') { t.kind = Tok::Ne; len = 2; }
                    else t.kind = Tok::Lt;
                    break;
                case '>':
                    if (n == '=') { t.kind = Tok::Ge; len = 2; } else t.kind = Tok::Gt;
                    break;
                default:
                    fail(t.pos, "unexpected character");
                }
                i += size_t(len);
            }
            m_tokens.push_back(std::move(t));
        }
    }

    // Appending may move the vector, so a reference obtained from node() must not be used after
    // the next add().
    int add(Node n)
    {
        m_nodes.push_back(std::move(n));
        return int(m_nodes.size()) - 1;
    }
    const Node &node(int i) const { return m_nodes[size_t(i)]; }

    // Checks an operand's type during the compile, with the position of the operator or argument
    // for the message. eval() depends on this: it reads the text, number or logic member without
    // looking at the type first.
    void need(int idx, XbType t, int pos, const std::string &what)
    {
        if (node(idx).type != t)
            fail(pos, what + " needs a " + typeName(t) + ", not a "
                          + typeName(node(idx).type));
    }

    // Builds to the left: A OR B OR C becomes (A OR B) OR C. Both sides are parsed before their
    // types are checked, and a type error points at the operator.
    int parseOr()
    {
        int left = parseAnd();
        while (cur().kind == Tok::Or) {
            const int pos = take().pos;
            const int right = parseAnd();
            need(left, XbType::Logic, pos, "OR");
            need(right, XbType::Logic, pos, "OR");
            Node n;
            n.op = Op::Or;
            n.type = XbType::Logic;
            n.a = left;
            n.b = right;
            left = add(std::move(n));
        }
        return left;
    }

    int parseAnd()
    {
        int left = parseNot();
        while (cur().kind == Tok::And) {
            const int pos = take().pos;
            const int right = parseNot();
            need(left, XbType::Logic, pos, "AND");
            need(right, XbType::Logic, pos, "AND");
            Node n;
            n.op = Op::And;
            n.type = XbType::Logic;
            n.a = left;
            n.b = right;
            left = add(std::move(n));
        }
        return left;
    }

    // NOT binds looser than a comparison, so NOT A = B means NOT (A = B).
    int parseNot()
    {
        if (cur().kind == Tok::Not) {
            const int pos = take().pos;
            DepthGuard g(*this, pos);
            const int arg = parseNot();
            need(arg, XbType::Logic, pos, "NOT");
            Node n;
            n.op = Op::Not;
            n.type = XbType::Logic;
            n.a = arg;
            return add(std::move(n));
        }
        return parseCompare();
    }

    // Comparisons chain to the left and yield a logical. "1 < 2 = .T." is accepted as (1 < 2) =
    // .T., while "1 < 2 < 3" is refused because a logical would be compared with a number.
    int parseCompare()
    {
        int left = parseAdd();
        while (true) {
            Op op;
            switch (cur().kind) {
            case Tok::Eq: op = Op::Eq; break;
            case Tok::EqEq: op = Op::EqExact; break;
            case Tok::Ne: op = Op::Ne; break;
            case Tok::Lt: op = Op::Lt; break;
            case Tok::Le: op = Op::Le; break;
            case Tok::Gt: op = Op::Gt; break;
            case Tok::Ge: op = Op::Ge; break;
            case Tok::Dollar: op = Op::Contains; break;
            default: return left;
            }
            const int pos = take().pos;
            const int right = parseAdd();
            if (op == Op::Contains) {
                need(left, XbType::Char, pos, "$");
                need(right, XbType::Char, pos, "$");
            } else if (node(left).type != node(right).type) {
                fail(pos, std::string("cannot compare a ") + typeName(node(left).type) + " with a "
                              + typeName(node(right).type));
            }
            Node n;
            n.op = op;
            n.type = XbType::Logic;
            n.a = left;
            n.b = right;
            left = add(std::move(n));
        }
    }

    // Plus joins two texts or adds two numbers; minus takes numbers only. Mixed types are refused
    // rather than converted.
    int parseAdd()
    {
        int left = parseUnary();
        while (cur().kind == Tok::Plus || cur().kind == Tok::Minus) {
            const Token t = take();
            const int right = parseUnary();
            const Node &l = node(left);
            const Node &r = node(right);
            Node n;
            n.a = left;
            n.b = right;
            if (t.kind == Tok::Plus && l.type == XbType::Char && r.type == XbType::Char) {
                n.op = Op::Concat;
                n.type = XbType::Char;
                // The cap is applied at each join, which keeps the declared width of a long chain
                // of texts from overflowing int. It limits the declared width only, not the text
                // eval() builds.
                n.width = std::min(l.width + r.width, 1 << 20);
            } else if (l.type == XbType::Num && r.type == XbType::Num) {
                n.op = t.kind == Tok::Plus ? Op::Add : Op::Sub;
                n.type = XbType::Num;
                // A computed number has a natural width of 10, whatever its operands, and the
                // larger count of decimals. An N field of length 8 with 2 decimals plus the
                // literal 5 gives width 10 with 2 decimals.
                n.width = 10;
                n.decimals = std::max(l.decimals, r.decimals);
            } else {
                fail(t.pos,
                    t.kind == Tok::Plus ? std::string("+ needs two texts or two numbers, not a ")
                            + typeName(l.type) + " and a " + typeName(r.type)
                                        : std::string("- needs two numbers, not a ") + typeName(l.type)
                            + " and a " + typeName(r.type));
            }
            left = add(std::move(n));
        }
        return left;
    }

    // A sign applies to the operand next to it, so -A + B is (-A) + B. Unary plus checks the type
    // and adds no node.
    int parseUnary()
    {
        if (cur().kind == Tok::Minus || cur().kind == Tok::Plus) {
            const Token t = take();
            DepthGuard g(*this, t.pos);
            const int arg = parseUnary();
            need(arg, XbType::Num, t.pos, std::string("unary ") + (t.kind == Tok::Minus ? "-" : "+"));
            if (t.kind == Tok::Plus)
                return arg;
            // Taken as a copy, because the negated literal is added as a new node. The positive
            // one stays in the vector with nothing pointing to it, which is harmless as eval()
            // starts at the root. Folding also lets constantInt see -1 as a literal and answer
            // with the allowed range.
            Node n = node(arg);
            if (n.op == Op::Lit) { // fold a negative literal
                n.lit.number = -n.lit.number;
                return add(std::move(n));
            }
            Node neg;
            neg.op = Op::Neg;
            neg.type = XbType::Num;
            neg.a = arg;
            neg.width = n.width;
            neg.decimals = n.decimals;
            return add(std::move(neg));
        }
        return parsePrimary();
    }

    int parsePrimary()
    {
        const Token t = take();
        switch (t.kind) {
        case Tok::String: {
            Node n;
            n.op = Op::Lit;
            n.type = XbType::Char;
            n.width = int(t.text.size());
            n.lit = XbValue::ofText(t.text);
            return add(std::move(n));
        }
        case Tok::Number: {
            // Digits before the point are counted as written, leading zeros included. 12.50 has 2
            // whole digits and 2 decimals, and its node gets width 10 with 2 decimals.
            const size_t point = t.text.find('.');
            const size_t intDigits = point == std::string::npos ? t.text.size() : point;
            const size_t decimals = point == std::string::npos ? 0 : t.text.size() - point - 1;
            if (intDigits > 20 || decimals > size_t(XbNumber::MaxScale))
                fail(t.pos, "number " + t.text + " has too many digits");
            Node n;
            n.op = Op::Lit;
            n.type = XbType::Num;
            n.width = 10;
            n.decimals = int(decimals);
            n.lit = XbValue::ofNumber(XbNumber::parse(t.text));
            return add(std::move(n));
        }
        case Tok::True:
        case Tok::False: {
            Node n;
            n.op = Op::Lit;
            n.type = XbType::Logic;
            n.lit = XbValue::ofLogic(t.kind == Tok::True);
            return add(std::move(n));
        }
        case Tok::LParen: {
            DepthGuard g(*this, t.pos);
            const int inner = parseOr();
            if (cur().kind != Tok::RParen)
                fail(cur().pos, "\")\" expected instead of " + describe(cur()));
            take();
            return inner;
        }
        case Tok::Ident:
            // A name followed by "(" is a call even when a field has the same name, and blanks
            // between the two are allowed.
            if (cur().kind == Tok::LParen)
                return parseCall(t);
            return fieldNode(t);
        default:
            fail(t.pos, "unexpected " + describe(t));
        }
    }

    // Copies the field's description into the node, so evaluation needs no lookup by name. Dates
    // and logicals get fixed widths of 8 and 1 whatever length the layout gives; types without a
    // case here, memo among them, are refused.
    int fieldNode(const Token &t)
    {
        const std::optional<XbField> f = m_layout.findField(t.text);
        if (!f)
            fail(t.pos, "unknown field " + t.text);
        Node n;
        n.op = Op::Field;
        n.field = *f;
        n.width = f->length;
        switch (f->type) {
        case 'C': n.type = XbType::Char; break;
        case 'N':
        case 'F':
            n.type = XbType::Num;
            n.decimals = f->decimals;
            break;
        case 'D': n.type = XbType::Date; n.width = 8; break;
        case 'L': n.type = XbType::Logic; n.width = 1; break;
        default:
            fail(t.pos, "field " + t.text + " of type " + std::string(1, f->type) + " cannot be used here");
        }
        return add(std::move(n));
    }

    // Lengths must be known during the compile because they set the node's width. Only a literal
    // will do: 1+1 is refused, since only signs are folded. The range is checked on the wide value
    // before narrowing, so a huge literal is rejected instead of being cut to int.
    int constantInt(int idx, int pos, int lo, int hi, const std::string &what)
    {
        const Node &n = node(idx);
        if (n.op != Op::Lit || n.type != XbType::Num || n.lit.number.scale() != 0)
            fail(pos, what + " must be a whole number written in the expression");
        const __int128 v = n.lit.number.mantissa();
        if (v < lo || v > hi)
            fail(pos, what + " must lie between " + std::to_string(lo) + " and " + std::to_string(hi));
        return int(v);
    }

    // Parses the arguments before looking at the function name, so an error inside an argument is
    // reported ahead of an unknown function. The start of each argument is kept for the type
    // messages.
    int parseCall(const Token &name)
    {
        DepthGuard g(*this, name.pos);
        take(); // (
        std::vector<int> args;
        std::vector<int> argPos;
        if (cur().kind != Tok::RParen) {
            while (true) {
                argPos.push_back(cur().pos);
                args.push_back(parseOr());
                if (cur().kind != Tok::Comma)
                    break;
                take();
            }
        }
        if (cur().kind != Tok::RParen)
            fail(cur().pos, "\")\" or \",\" expected instead of " + describe(cur()));
        take();

        const std::string &fn = name.text;
        auto arity = [&](size_t lo, size_t hi) {
            if (args.size() < lo || args.size() > hi)
                fail(name.pos, fn + " takes " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to "
                                                                                  + std::to_string(hi))
                                   + " argument" + (hi == 1 ? "" : "s"));
        };
        auto argOf = [&](size_t i, XbType t) {
            need(args[i], t, argPos[i], fn);
            return args[i];
        };

        Node n;
        // Trimming keeps the argument's width: the result may be shorter for one record, but the
        // width has to hold the longest case.
        if (fn == "UPPER" || fn == "LTRIM" || fn == "TRIM" || fn == "ALLTRIM") {
            arity(1, 1);
            n.a = argOf(0, XbType::Char);
            n.op = fn == "UPPER" ? Op::Upper
                : fn == "LTRIM"  ? Op::LTrim
                : fn == "TRIM"   ? Op::Trim
                                 : Op::AllTrim;
            n.type = XbType::Char;
            n.width = node(n.a).width;
        } else if (fn == "DTOS") {
            arity(1, 1);
            n.a = argOf(0, XbType::Date);
            n.op = Op::Dtos;
            n.type = XbType::Char;
            n.width = 8;
        } else if (fn == "DESCEND") {
            arity(1, 1);
            // Takes any type. A date becomes a number of 8 digits without decimals, matching the
            // subtraction in eval(); the other types keep type, width and decimals.
            n.a = args[0];
            n.op = Op::Descend;
            const Node &a = node(n.a);
            n.type = a.type == XbType::Date ? XbType::Num : a.type;
            n.width = a.type == XbType::Date ? 8 : a.width;
            n.decimals = a.type == XbType::Date ? 0 : a.decimals;
        } else if (fn == "PADL" || fn == "PADR") {
            arity(2, 2);
            const Node &a = node(args[0]);
            if (a.type != XbType::Char && a.type != XbType::Num)
                fail(argPos[0], fn + " needs a text or a number, not a " + typeName(a.type));
            n.a = args[0];
            // A length of 0 is allowed here and gives an empty text; compileKey refuses it when it
            // leaves the whole key empty.
            n.n = constantInt(args[1], argPos[1], 0, Expression::MaxText, fn + " length");
            n.op = fn == "PADL" ? Op::PadL : Op::PadR;
            n.type = XbType::Char;
            n.width = n.n;
        } else if (fn == "STR") {
            arity(1, 3);
            n.a = argOf(0, XbType::Num);
            const Node &a = node(n.a);
            // Without a length, a plain field is shown in its own length and decimals and any
            // other number in 10 places without decimals. With a length but no third argument, the
            // decimals are 0.
            if (args.size() == 1) {
                n.n = a.op == Op::Field ? a.field.length : 10;
                n.m = a.op == Op::Field ? a.field.decimals : 0;
            } else {
                n.n = constantInt(args[1], argPos[1], 1, 255, "STR length");
                n.m = args.size() == 3
                    ? constantInt(args[2], argPos[2], 0, XbNumber::MaxScale, "STR decimals")
                    : 0;
            }
            n.op = Op::Str;
            n.type = XbType::Char;
            n.width = n.n;
        } else if (fn == "VAL") {
            arity(1, 1);
            n.a = argOf(0, XbType::Char);
            n.op = Op::Val;
            n.type = XbType::Num;
            // Decimals stay 0, so a key made from VAL is formatted without any, while comparisons
            // still use the number as parsed.
            n.width = 10;
        } else {
            fail(name.pos, "unknown function " + fn);
        }
        return add(std::move(n));
    }
};

// Only ever lengthens: a text already at or over n is left as it is.
void padTo(std::string &s, size_t n)
{
    if (s.size() < n)
        s.append(n - s.size(), ' ');
}

// Text comparison after padding the shorter side with blanks.
int comparePadded(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    // With the common part equal, the first byte of the longer tail that is not a blank decides.
    // "AB" equals "AB  ", is less than "ABC", and is greater than "AB" followed by a control byte.
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    for (char ch : rest) {
        if (ch != ' ') {
            const int sign = static_cast<unsigned char>(ch) < ' ' ? -1 : 1;
            return a.size() > n ? sign : -sign;
        }
    }
    return 0;
}

// Switches on the type of a alone, as the parser lets only operands of the same type through.
// Dates are compared as text, year first, so the blank date comes before real ones; false comes
// before true.
int compareValues(const XbValue &a, const XbValue &b)
{
    switch (a.type) {
    case XbType::Char:
    case XbType::Date: return comparePadded(a.text, b.text);
    case XbType::Num: return a.number.compare(b.number);
    case XbType::Logic: return int(a.logic) - int(b.logic);
    }
    return 0;
}

void trimLeft(std::string &s)
{
    const size_t i = s.find_first_not_of(' ');
    // A text of blanks only becomes empty.
    s.erase(0, i == std::string::npos ? s.size() : i);
}

void trimRight(std::string &s)
{
    const size_t i = s.find_last_not_of(' ');
    s.erase(i == std::string::npos ? 0 : i + 1);
}

// Computes node idx into out, reusing its buffers. Only the member that belongs to out.type is
// meaningful afterwards; the others may hold leftovers from inner steps, such as the number behind
// a STR. Operators that do not set the type rely on their operand having set it.
void eval(const std::vector<Node> &nodes, int idx, const XbRecord &rec, XbValue &out)
{
    const Node &n = nodes[size_t(idx)];
    switch (n.op) {
    case Op::Lit:
        out = n.lit;
        return;
    case Op::Field: {
        const std::string_view raw = rec.fieldBytes(n.field);
        out.type = n.type;
        switch (n.type) {
        case XbType::Char: out.text.assign(raw); break;
        case XbType::Num: out.number = XbNumber::parse(raw); break;
        case XbType::Date:
            if (isValidDateText(raw))
                out.text.assign(raw);
            else
                out.text.assign(8, ' '); // blank or unreadable: the empty date
            break;
        case XbType::Logic:
            out.logic = !raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
            break;
        }
        return;
    }
    case Op::Add:
    case Op::Sub: {
        // The right side needs a value of its own because out already holds the left one.
        XbValue r;
        eval(nodes, n.a, rec, out);
        eval(nodes, n.b, rec, r);
        out.number = n.op == Op::Add ? out.number + r.number : out.number - r.number;
        return;
    }
    case Op::Concat: {
        XbValue r;
        eval(nodes, n.a, rec, out);
        eval(nodes, n.b, rec, r);
        out.text += r.text;
        return;
    }
    case Op::Neg:
        eval(nodes, n.a, rec, out);
        out.number = -out.number;
        return;
    case Op::Eq: case Op::EqExact: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
    case Op::Contains: {
        XbValue l, r;
        eval(nodes, n.a, rec, l);
        eval(nodes, n.b, rec, r);
        bool result = false;
        if (n.op == Op::Contains) {
            // True when the left text occurs inside the right one. An empty left text counts as
            // not found, although find() would report a match at 0. Blanks are not trimmed, so a
            // padded field on the left must match with its blanks.
            result = !l.text.empty() && r.text.find(l.text) != std::string::npos;
        } else if (n.op == Op::EqExact && l.type == XbType::Char) {
            // 'AB' == 'AB ' is false while 'AB' = 'AB ' is true. For other types == falls through
            // to the same comparison as =.
            result = l.text == r.text;
        } else {
            const int c = compareValues(l, r);
            switch (n.op) {
            case Op::Eq: case Op::EqExact: result = c == 0; break;
            case Op::Ne: result = c != 0; break;
            case Op::Lt: result = c < 0; break;
            case Op::Le: result = c <= 0; break;
            case Op::Gt: result = c > 0; break;
            case Op::Ge: result = c >= 0; break;
            default: break;
            }
        }
        out.type = XbType::Logic;
        out.logic = result;
        return;
    }
    case Op::Not:
        eval(nodes, n.a, rec, out);
        out.logic = !out.logic;
        return;
    case Op::And:
        eval(nodes, n.a, rec, out);
        // The right side is evaluated only when the left is true, and its value then is the
        // result. OR below does the same when the left is false.
        if (out.logic)
            eval(nodes, n.b, rec, out);
        return;
    case Op::Or:
        eval(nodes, n.a, rec, out);
        if (!out.logic)
            eval(nodes, n.b, rec, out);
        return;
    case Op::Upper:
        eval(nodes, n.a, rec, out);
        for (char &c : out.text)
            c = xbUpper(c);
        return;
    case Op::Dtos:
        // A date value already holds its eight-byte text, so only the type changes.
        eval(nodes, n.a, rec, out);
        out.type = XbType::Char;
        return;
    case Op::Descend:
        eval(nodes, n.a, rec, out);
        switch (out.type) {
        case XbType::Char:
            // Each byte becomes 256 minus itself, which reverses the order: 'A' (65) gives 191 and
            // 'B' (66) gives 190. A zero byte stays zero, and applying it twice restores the text.
            for (char &c : out.text)
                c = char((256 - static_cast<unsigned char>(c)) & 0xFF);
            break;
        case XbType::Num: out.number = -out.number; break;
        case XbType::Logic: out.logic = !out.logic; break;
        case XbType::Date: {
            // Later dates give smaller numbers: 20240315 becomes 79759684. The blank date counts
            // as 0 and gives 99999999, so it sorts after the real dates. The blank test must come
            // first, since stoll would throw on blanks.
            const int64_t ymd = out.text[0] == ' ' ? 0 : std::stoll(out.text);
            out.type = XbType::Num;
            out.number = XbNumber::fromInt(99999999 - ymd);
            break;
        }
        }
        return;
    case Op::PadL:
    case Op::PadR: {
        eval(nodes, n.a, rec, out);
        if (out.type == XbType::Num) {
            // A number is first formatted as STR with one argument would do it, then loses its
            // leading blanks, so that the padding counts from the digits.
            const Node &a = nodes[size_t(n.a)];
            const bool isField = a.op == Op::Field;
            out.text = out.number.str(isField ? a.field.length : 10, isField ? a.field.decimals : 0);
            trimLeft(out.text);
            out.type = XbType::Char;
        }
        // Both functions keep the first len bytes of a longer text: PADL('ABCDE', 3) is 'ABC',
        // just as PADR gives.
        const size_t len = size_t(n.n);
        if (out.text.size() >= len)
            out.text.resize(len);
        else if (n.op == Op::PadL)
            out.text.insert(0, len - out.text.size(), ' ');
        else
            padTo(out.text, len);
        return;
    }
    case Op::LTrim:
        eval(nodes, n.a, rec, out);
        trimLeft(out.text);
        return;
    case Op::Trim:
        eval(nodes, n.a, rec, out);
        trimRight(out.text);
        return;
    case Op::AllTrim:
        eval(nodes, n.a, rec, out);
        trimRight(out.text);
        trimLeft(out.text);
        return;
    case Op::Str:
        eval(nodes, n.a, rec, out);
        out.text = out.number.str(n.n, n.m);
        out.type = XbType::Char;
        return;
    case Op::Val:
        eval(nodes, n.a, rec, out);
        out.number = XbNumber::parse(out.text);
        out.type = XbType::Num;
        return;
    }
}

// Flattens a key expression into literals and fields in key order, so a key can be put together
// without eval(). UPPER(NAME)+DTOS(BORN) gives an upper-cased text piece and a date piece. On
// false, out may already hold some pieces and must be discarded.
bool collectPieces(const std::vector<Node> &nodes, int idx, bool upper, std::vector<XbKeyPiece> &out)
{
    const Node &n = nodes[size_t(idx)];
    switch (n.op) {
    case Op::Lit: {
        if (n.type != XbType::Char)
            return false;
        XbKeyPiece p;
        // A literal is upper-cased once here, so its piece carries the final bytes and needs no
        // flag.
        p.literal = n.lit.text;
        if (upper)
            for (char &c : p.literal)
                c = xbUpper(c);
        out.push_back(std::move(p));
        return true;
    }
    case Op::Field: {
        if (n.type != XbType::Char && n.type != XbType::Date)
            return false;
        XbKeyPiece p;
        p.kind = n.type == XbType::Char ? XbKeyPiece::Kind::Text : XbKeyPiece::Kind::Date;
        p.handle = n.field.handle;
        p.upper = upper && n.type == XbType::Char; // a date text has nothing to upper-case
        out.push_back(std::move(p));
        return true;
    }
    case Op::Concat: return collectPieces(nodes, n.a, upper, out) && collectPieces(nodes, n.b, upper, out);
    // The flag passes down to everything inside, so UPPER(A+'x'+B) marks both fields and folds the
    // literal.
    case Op::Upper: return collectPieces(nodes, n.a, true, out);
    case Op::Dtos: return collectPieces(nodes, n.a, upper, out);
    default: return false;
    }
}

} // namespace

Expression::Expression() = default;
Expression::Expression(const Expression &) = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(const Expression &) = default;
Expression &Expression::operator=(Expression &&) noexcept = default;
Expression::~Expression() = default;

Expression Expression::compile(std::string_view text, const XbRecord &layout, int maxText)
{
    auto p = std::make_shared<Program>();
    p->text.assign(text);
    // Checked before any parsing; the reported position is the first byte beyond the limit.
    if (int(text.size()) > maxText)
        throw ExpressionError(p->text, maxText + 1, "longer than " + std::to_string(maxText) + " bytes");
    Compiler c(text, layout, p->nodes);
    // Without this test a blank text would fail in the parser as an unexpected end of expression,
    // which says less.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        c.fail(1, "empty expression");
    p->root = c.compile();
    const Node &root = p->nodes[size_t(p->root)];
    p->type = root.type;
    switch (root.type) {
    case XbType::Char: p->keyLength = root.width; break;
    case XbType::Num:
        p->keyLength = root.width;
        p->keyDecimals = root.decimals;
        break;
    case XbType::Date: p->keyLength = 8; break;
    case XbType::Logic: p->keyLength = 1; break;
    }
    for (const Node &n : p->nodes)
        if (n.op == Op::Field)
            p->fields.push_back(n.field.handle);
    // unique() drops only neighbouring duplicates, so the handles are sorted first: 5, 2, 5
    // becomes 2, 5.
    std::sort(p->fields.begin(), p->fields.end());
    p->fields.erase(std::unique(p->fields.begin(), p->fields.end()), p->fields.end());
    Expression e;
    e.m_program = std::move(p);
    return e;
}

// The type is known after compiling, so a condition that is not logical is refused here, before
// any record is read.
Expression Expression::compileCondition(std::string_view text, const XbRecord &layout, int maxText)
{
    Expression e = compile(text, layout, maxText);
    if (e.type() != XbType::Logic)
        throw ExpressionError(
            e.text(), 1, std::string("a condition must be logical, not a ") + typeName(e.type()));
    return e;
}

// Checks the declared width, not any record's value: the literal '' or PADR(NAME, 0) alone is
// refused as empty. Both limits are errors at position 1, as they concern the whole expression.
Expression Expression::compileKey(std::string_view text, const XbRecord &layout)
{
    Expression e = compile(text, layout, MaxKeyText);
    if (e.keyLength() < 1)
        throw ExpressionError(e.text(), 1, "the key is empty");
    if (e.keyLength() > MaxKeyLength)
        throw ExpressionError(e.text(), 1, "the key is " + std::to_string(e.keyLength())
                                               + " bytes long; at most " + std::to_string(MaxKeyLength));
    return e;
}

const std::string &Expression::text() const
{
    // Gives an empty Expression something lasting to return a reference to.
    static const std::string empty;
    return m_program ? m_program->text : empty;
}
XbType Expression::type() const { return m_program ? m_program->type : XbType::Logic; }
int Expression::keyLength() const { return m_program ? m_program->keyLength : 0; }
int Expression::keyDecimals() const { return m_program ? m_program->keyDecimals : 0; }
// Empty when the key is a number or a logical, or when it uses something collectPieces cannot
// split, such as STR or TRIM. The caller then has to build keys through key(). Pieces collected
// before a refusal are dropped with the local vector.
std::optional<std::vector<XbKeyPiece>> Expression::keyPieces() const
{
    if (!m_program || (m_program->type != XbType::Char && m_program->type != XbType::Date))
        return std::nullopt;
    std::vector<XbKeyPiece> pieces;
    if (!collectPieces(m_program->nodes, m_program->root, false, pieces))
        return std::nullopt;
    return pieces;
}

const std::vector<int> &Expression::fieldHandles() const
{
    static const std::vector<int> none;
    return m_program ? m_program->fields : none;
}

// out can be reused from record to record to save allocations. An Expression that was never
// compiled throws here, whereas the plain getters answer with defaults.
void Expression::evaluate(const XbRecord &record, XbValue &out) const
{
    if (!m_program)
        throw std::logic_error("evaluating an empty expression");
    eval(m_program->nodes, m_program->root, record, out);
}

XbValue Expression::evaluate(const XbRecord &record) const
{
    XbValue v;
    evaluate(record, v);
    return v;
}

// A result that is not logical counts as false and raises no error; compileCondition is the way to
// have it refused up front.
bool Expression::test(const XbRecord &record) const
{
    XbValue v;
    evaluate(record, v);
    return v.type == XbType::Logic && v.logic;
}

void Expression::key(const XbRecord &record, std::string &out) const
{
    XbValue v;
    // Must come before m_program is used below: this is the call that throws when there is no
    // program.
    evaluate(record, v);
    encodeKey(v, m_program->keyLength, m_program->keyDecimals, out);
}

std::string Expression::key(const XbRecord &record) const
{
    std::string s;
    key(record, s);
    return s;
}

// Writes a value as exactly length bytes for texts, dates and logicals, cutting or padding with
// blanks. Numbers are formatted and then remapped so that comparing the bytes gives the numeric
// order.
void encodeKey(const XbValue &value, int length, int decimals, std::string &out)
{
    const size_t len = size_t(std::max(length, 0));
    switch (value.type) {
    case XbType::Char:
    case XbType::Date:
        out.assign(value.text, 0, std::min(value.text.size(), len));
        padTo(out, len);
        return;
    case XbType::Logic:
        out.assign(1, value.logic ? 'T' : 'F');
        padTo(out, len);
        // Needed for a length of 0, where the single letter would be one byte too many.
        out.resize(len);
        return;
    case XbType::Num: {
        out = value.number.str(length, decimals);
        // A result starting with '*' holds no digits to remap and is kept as it is.
        if (!out.empty() && out[0] == '*')
            return;
        // Negative numbers get mirrored digits: blank and '-' become ',' (0x2C) and digit d
        // becomes 0x2C - d. With length 10 and 2 decimals, -12.50 becomes ",,,,,+*.',". A larger
        // digit gives a smaller byte, so -12.50 sorts before -3.00, and the leading byte stays
        // below '0', which puts negatives ahead of positives.
        const bool negative = out.find('-') != std::string::npos;
        for (char &c : out) {
            if (negative) {
                if (c == ' ' || c == '-')
                    c = 0x2C;
                else if (isDigit(c))
                    c = char(0x2C - (c - '0'));
            } else if (c == ' ') {
                // Leading blanks of a number without a minus become zeros: 12.50 in 10 places is
                // stored as 0000012.50.
                c = '0';
            }
        }
        return;
    }
    }
}

std::string encodeKey(const XbValue &value, int length, int decimals)
{
    std::string s;
    encodeKey(value, length, decimals, s);
    return s;
}

} // namespace norvik::dbf
