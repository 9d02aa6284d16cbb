/*
 * Turns the binary component stream of a label into a TButtonFont. StreamReader walks the bytes
 * with a single position that only moves forward, and ReadButtonFont checks the signature, passes
 * the two leading names and lets properties() hand each name and value to a callback that picks
 * out the font entries. Values without a use must still be consumed to their exact length, because
 * the next property starts where the last one ended. A stream that is cut short or holds an
 * unknown kind ends in std::runtime_error.
 */
#include "ButtonFont.h"

#include "core/base/Cp1252.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>
#include <stdexcept>

namespace norvik {

namespace {

// Value kinds of the component stream.
enum Kind : quint8 {
    // The order gives the kind bytes found in the stream, counted from 0, so vaIdent is 7 and
    // vaDouble is 21. Inserting or moving an entry would misread every kind behind it, and the
    // range tests on vaInt8 to vaInt32 need these three side by side.
    vaNull = 0, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
    vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString,
    vaInt64, vaUTF8String, vaDouble
};

class StreamReader {
public:
    explicit StreamReader(const QByteArray &bytes) : m_bytes(bytes) {}

    quint8 byte() { return static_cast<quint8>(take(1)[0]); }
    QByteArray take(qsizetype n)
    {
        // A damaged length can be negative or reach past the end. With 10 bytes and the position
        // at 8, take(2) succeeds and take(3) throws.
        if (n < 0 || m_pos + n > m_bytes.size())
            throw std::runtime_error("the font stream ends early");
        const QByteArray part = m_bytes.mid(m_pos, n);
        m_pos += n;
        return part;
    }
    qint32 int32() { return qFromLittleEndian<qint32>(take(4).constData()); }
    // One length byte precedes the text, so it holds at most 255 bytes. A length of zero gives the
    // empty name that ends sets and property lists.
    QByteArray shortString() { return take(byte()); }

    // A value of any kind; integers and identifiers are kept, the rest is passed over.
    struct Value {
        quint8 kind = vaNull;
        qint64 number = 0;
        QByteArray text;
        QList<QByteArray> set;
    };
    Value value()
    {
        Value v;
        v.kind = byte();
        switch (v.kind) {
        case vaNull: case vaFalse: case vaTrue: case vaNil:
            break;
        // The cast to a signed byte keeps negative numbers: 0xF5 becomes -11, not 245.
        case vaInt8: v.number = static_cast<qint8>(byte()); break;
        case vaInt16: v.number = qFromLittleEndian<qint16>(take(2).constData()); break;
        case vaInt32: v.number = int32(); break;
        case vaInt64: v.number = qFromLittleEndian<qint64>(take(8).constData()); break;
        case vaExtended: take(10); break;
        case vaSingle: take(4); break;
        case vaCurrency: case vaDate: case vaDouble: take(8); break;
        case vaString: case vaIdent: v.text = shortString(); break;
        case vaLString: case vaUTF8String: case vaBinary: v.text = take(int32()); break;
        // The length counts two-byte characters. It is widened before doubling so that a large
        // count cannot overflow 32 bits.
        case vaWString: take(qsizetype(int32()) * 2); break;
        case vaSet:
            for (QByteArray name = shortString(); !name.isEmpty(); name = shortString())
                v.set << name;
            break;
        case vaList:
            // peek() leaves the byte in place, since it is either the end mark or the kind byte
            // that the nested value() needs. The end mark itself is consumed after the loop.
            while (peek() != vaNull)
                value();
            byte();
            break;
        case vaCollection:
            while (peek() != vaNull) {
                // An item may begin with an integer, which is dropped; then come a vaList byte and
                // a property list closed by an empty name.
                if (peek() == vaInt8 || peek() == vaInt16 || peek() == vaInt32)
                    value();
                if (byte() != vaList)
                    throw std::runtime_error("a collection item is damaged");
                properties([](const QByteArray &, const Value &) {});
            }
            byte();
            break;
        default:
            // The length of an unknown kind is unknown too, so there is no way to find the next
            // property.
            throw std::runtime_error("unknown value kind " + std::to_string(v.kind));
        }
        return v;
    }
    template <class F> void properties(F onProperty)
    {
        for (QByteArray name = shortString(); !name.isEmpty(); name = shortString())
            onProperty(name, value());
    }
    quint8 peek() const
    {
        // This read bypasses take(), so it needs its own check for the end.
        if (m_pos >= m_bytes.size())
            throw std::runtime_error("the font stream ends early");
        return static_cast<quint8>(m_bytes[m_pos]);
    }

private:
    // Only a reference is held, so the byte array has to outlive the reader.
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

// The table is written as 0xRRGGBB and compared without regard to case. An unlisted name gives
// opaque black and sets known to false.
quint32 namedColour(const QByteArray &name, bool &known)
{
    struct Named { const char *name; quint32 rgb; };
    static const Named names[] = {
        {"clBlack", 0x000000}, {"clMaroon", 0x800000}, {"clGreen", 0x008000}, {"clOlive", 0x808000},
        {"clNavy", 0x000080}, {"clPurple", 0x800080}, {"clTeal", 0x008080}, {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000}, {"clLime", 0x00FF00}, {"clYellow", 0xFFFF00},
        {"clBlue", 0x0000FF}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF}, {"clWhite", 0xFFFFFF},
        {"clWindowText", 0x000000}, {"clBtnText", 0x000000}};
    for (const Named &n : names) {
        if (name.compare(n.name, Qt::CaseInsensitive) == 0) {
            known = true;
            return 0xFF000000u | n.rgb;
        }
    }
    known = false;
    return 0xFF000000u;
}

} // namespace

TButtonFont ReadButtonFont(const QByteArray &Stream)
{
    StreamReader in(Stream);
    if (in.take(4) != "TPF0")
        throw std::runtime_error("not a component stream");
    in.shortString(); // class name
    in.shortString(); // component name
    TButtonFont font;
    in.properties([&font](const QByteArray &name, const StreamReader::Value &v) {
        // These two kinds carry single-byte text in code page 1252, while vaUTF8String has a
        // branch of its own. A name of another kind leaves font.Name empty.
        if (name == "Font.Name" && (v.kind == vaString || v.kind == vaLString)) {
            font.Name = Cp1252::toUnicode(v.text);
        } else if (name == "Font.Name" && v.kind == vaUTF8String) {
            font.Name = QString::fromUtf8(v.text);
        } else if (name == "Font.Height" && v.kind >= vaInt8 && v.kind <= vaInt32) {
            font.Height = static_cast<int>(v.number);
        } else if (name == "Font.Size" && v.kind >= vaInt8 && v.kind <= vaInt32) {
            font.Size = static_cast<int>(v.number);
        } else if (name == "Font.Style" && v.kind == vaSet) {
            // The set lists only the styles that are on, so a missing name switches its flag off.
            font.Bold = v.set.contains("fsBold");
            font.Italic = v.set.contains("fsItalic");
            font.Underline = v.set.contains("fsUnderline");
            font.StrikeOut = v.set.contains("fsStrikeOut");
        } else if (name == "Font.Color") {
            if (v.kind == vaIdent) {
                bool known = false;
                font.Color = namedColour(v.text, known);
            } else if (v.kind >= vaInt8 && v.kind <= vaInt32) {
                // Stored as 0x00BBGGRR.
                const quint32 c = static_cast<quint32>(v.number);
                // Red and blue change places and the alpha byte becomes opaque: 0x00112233 turns
                // into 0xFF332211.
                font.Color = 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
            }
        }
    });
    // Reached only when the whole property list was read; a damaged stream throws before this.
    font.Loaded = true;
    return font;
}

} // namespace norvik
