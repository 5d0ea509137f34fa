/*
 * Converts between REGEDIT4 text and a MemoryRegistry tree. Parsing first splits the text into
 * logical lines, dropping comments and joining backslash continuations. Each line is then handled
 * as a section that selects the current key or as a value stored under it. An Index shared by both
 * kinds of line hashes keys and large value lists by lower-cased name, so that lookups do not
 * rescan the tree. Writing walks the tree depth first, giving each value in quoted-string, dword
 * or hex form and wrapping long hex lists.
 */
#include "RegeditFormat.h"

#include <QHash>
#include <memory>

namespace mlw::platform
{

namespace
{

constexpr char Header[] = "REGEDIT4";
constexpr char Hive[] = "HKEY_CURRENT_USER";
// Hex data is broken after a comma once the output column reaches this; each continuation line is
// indented two spaces.
constexpr int WrapColumn = 76;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs; a trailing carriage return has already been chopped by the caller.
QByteArray trimmed(const QByteArray& line)
{
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && isBlank(line[from]))
        ++from;
    while (to > from && isBlank(line[to - 1]))
        --to;
    return line.mid(from, to - from);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads 1 to `maxDigits` hex digits at `pos`.
bool readHex(const QByteArray& s, qsizetype& pos, int maxDigits, std::uint32_t* value)
{
    // Stops after maxDigits digits and fails when another hex digit follows. For example, "123"
    // with two digits allowed reads 0x12, then sees '3' and returns false. `pos` is left after the
    // digits that were read.
    std::uint32_t v = 0;
    int digits = 0;
    while (pos < s.size() && digits < maxDigits && hexDigit(s[pos]) >= 0) {
        v = (v << 4) | std::uint32_t(hexDigit(s[pos]));
        ++pos;
        ++digits;
    }
    *value = v;
    return digits > 0 && (pos == s.size() || hexDigit(s[pos]) < 0);
}

void skipBlanks(const QByteArray& s, qsizetype& pos)
{
    while (pos < s.size() && isBlank(s[pos]))
        ++pos;
}

// A quoted text starting at `pos` (on the opening quote); only \\ and \" are escapes.
bool readQuoted(const QByteArray& s, qsizetype& pos, QByteArray* text)
{
    // Fails on any other escape and on a missing closing quote; on success `pos` is just past the
    // closing quote.
    if (pos >= s.size() || s[pos] != '"')
        return false;
    text->clear();
    for (++pos; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            if (pos + 1 >= s.size() || (s[pos + 1] != '\\' && s[pos + 1] != '"'))
                return false;
            ++pos;
        }
        text->append(s[pos]);
    }
    return false;
}

// Comma-separated bytes, each one or two hex digits; an empty list is allowed.
bool readBytes(const QByteArray& s, qsizetype pos, QByteArray* bytes)
{
    // For example, "01, ff ,2" gives the bytes 01 ff 02. A trailing comma, as in "01,", fails
    // because readHex then finds no digit.
    bytes->clear();
    skipBlanks(s, pos);
    if (pos == s.size())
        return true;
    for (;;) {
        skipBlanks(s, pos);
        std::uint32_t b = 0;
        if (!readHex(s, pos, 2, &b))
            return false;
        bytes->append(char(b));
        skipBlanks(s, pos);
        if (pos == s.size())
            return true;
        if (s[pos] != ',')
            return false;
        ++pos;
    }
}

// Near the end of `s`, mid returns fewer characters than the word, so the comparison fails rather
// than reading past the end.
bool startsWithNoCase(const QByteArray& s, qsizetype pos, const char* word)
{
    const QByteArray w(word);
    return s.mid(pos, w.size()).compare(w, Qt::CaseInsensitive) == 0;
}

// Strings become their text plus a terminating NUL. Dwords are stored little-endian, so
// "dword:0000012a" gives the bytes 2a 01 00 00. The string and dword forms must end the line,
// while the hex forms leave that check to readBytes.
bool readData(const QByteArray& s, qsizetype pos, std::uint32_t* type, QByteArray* data)
{
    if (pos < s.size() && s[pos] == '"') {
        QByteArray text;
        if (!readQuoted(s, pos, &text) || pos != s.size())
            return false;
        *type = regtype::Sz;
        *data = text + '\0';
        return true;
    }
    if (startsWithNoCase(s, pos, "dword:")) {
        pos += 6;
        std::uint32_t v = 0;
        if (!readHex(s, pos, 8, &v) || pos != s.size())
            return false;
        *type = regtype::Dword;
        data->clear();
        for (int i = 0; i < 4; ++i)
            data->append(char((v >> (8 * i)) & 0xff));
        return true;
    }
    if (startsWithNoCase(s, pos, "hex:")) {
        *type = regtype::Binary;
        return readBytes(s, pos + 4, data);
    }
    // "hex(N):" takes its type from N, read as up to eight hex digits; for example, "hex(7):"
    // gives MultiSz.
    if (startsWithNoCase(s, pos, "hex(")) {
        pos += 4;
        if (!readHex(s, pos, 8, type) || !s.mid(pos).startsWith("):"))
            return false;
        return readBytes(s, pos + 2, data);
    }
    return false;
}

// Folds a name as MemoryRegistry::sameName compares it.
QByteArray folded(const QByteArray& name)
{
    return name.toLower();
}

// The keys and the values of each key by folded name, so that a file of any size
// loads in linear time (MemoryRegistry looks names up one by one).
class Index
{
public:
    // Existing keys are indexed first, so parsed sections merge with what `into` already holds
    // instead of duplicating it.
    explicit Index(MemoryRegistry& into) : m_into(into) { addKeys(&into.root(), {}); }

    // Creates missing ancestors recursively. For example, for "A\B\C" with only "A" present, the
    // lookups of "a\b\c" and "a\b" miss and "a" hits, so B and then C are created. A path ending
    // in an empty name returns its parent.
    MemoryRegistry::Key* key(const QByteArray& path)
    {
        const QByteArray f = folded(path);
        if (MemoryRegistry::Key* k = m_keys.value(f))
            return k;
        const qsizetype slash = path.lastIndexOf('\\');
        MemoryRegistry::Key* parent = slash < 0 ? &m_into.root() : key(path.left(slash));
        const QByteArray name = path.mid(slash + 1);
        if (!parent || name.isEmpty())
            return parent;
        // The parent's subkey list owns the new key; the hash keeps only a raw pointer, valid
        // while the tree lives.
        auto child = std::make_shared<MemoryRegistry::Key>();
        child->name = name;
        child->parent = parent;
        parent->subkeys.append(child);
        m_keys.insert(f, child.get());
        return child.get();
    }

    void putValue(MemoryRegistry::Key& key, const QByteArray& name, std::uint32_t type,
                  const QByteArray& data)
    {
        // A few values are looked up one by one; an index pays only for a large key.
        constexpr qsizetype Few = 16;
        // Once a key has an index it must keep using it, or values appended later would be missing
        // from the hash.
        if (key.values.size() < Few && !m_values.contains(&key)) {
            MemoryRegistry::putValue(key, name, type, data);
            return;
        }
        auto found = m_values.find(&key);
        if (found == m_values.end()) {
            found = m_values.insert(&key, {});
            for (qsizetype i = 0; i < key.values.size(); ++i)
                found->insert(folded(key.values[i].name), i);
        }
        const QByteArray f = folded(name);
        // A name already present under another spelling keeps its first spelling; only the type
        // and data are replaced.
        if (const auto at = found->constFind(f); at != found->cend()) {
            key.values[*at].type = type;
            key.values[*at].data = data;
            return;
        }
        // The hash entry is the index the value is about to get, i.e. the size before the append.
        found->insert(f, key.values.size());
        key.values.append(MemoryRegistry::Value{name, type, data});
    }

private:
    void addKeys(MemoryRegistry::Key* k, const QByteArray& path)
    {
        if (!path.isEmpty())
            m_keys.insert(folded(path), k);
        for (const auto& sub : k->subkeys)
            addKeys(sub.get(), path.isEmpty() ? sub->name : path + '\\' + sub->name);
    }

    MemoryRegistry& m_into;
    QHash<QByteArray, MemoryRegistry::Key*> m_keys;
    QHash<MemoryRegistry::Key*, QHash<QByteArray, qsizetype>> m_values;
};

// "@" names the key's default value, stored with an empty name; blanks are allowed on both sides
// of '='.
bool parseValueLine(const QByteArray& line, MemoryRegistry::Key& key, Index& index)
{
    qsizetype pos = 0;
    QByteArray name;
    if (line.startsWith('@'))
        pos = 1;
    else if (!readQuoted(line, pos, &name))
        return false;
    skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != '=')
        return false;
    ++pos;
    skipBlanks(line, pos);
    std::uint32_t type = 0;
    QByteArray data;
    if (!readData(line, pos, &type, &data))
        return false;
    index.putValue(key, name, type, data);
    return true;
}

MemoryRegistry::Key* parseSectionLine(const QByteArray& line, MemoryRegistry& into, Index& index)
{
    // The caller has checked the leading '['. For example, "[HKEY_CURRENT_USER\Software\\App]"
    // yields the path "Software\App", while "[HKEY_CURRENT_USERX]" fails because a backslash must
    // follow the hive.
    if (!line.endsWith(']'))
        return nullptr;
    const QByteArray inner = line.mid(1, line.size() - 2);
    const qsizetype hiveLength = qsizetype(sizeof Hive - 1);
    if (!startsWithNoCase(inner, 0, Hive))
        return nullptr;
    if (inner.size() == hiveLength)
        return &into.root();
    // Safe to index: the hive prefix matched and the size differs from its length, so `inner` is
    // longer.
    if (inner[hiveLength] != '\\')
        return nullptr;
    // Empty parts ("a\\\\b") are skipped, as MemoryRegistry does.
    QByteArray path;
    for (const QByteArray& part : inner.mid(hiveLength + 1).split('\\')) {
        if (part.isEmpty())
            continue;
        if (!path.isEmpty())
            path += '\\';
        path += part;
    }
    return path.isEmpty() ? &into.root() : index.key(path);
}

// Physical lines joined where a line ends with a backslash (continued hex data).
QList<QByteArray> logicalLines(const QByteArray& text)
{
    // For example, "hex:01,02,\" followed by "  03" becomes "hex:01,02,03", since trimming removes
    // the indent. A continued line starting with ';' is joined rather than dropped as a comment.
    QList<QByteArray> lines;
    QByteArray pending;
    bool continuing = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        line = trimmed(line);
        if (continuing) {
            pending += line; // appended, not joined anew: long hex values stay linear
            line = std::move(pending);
            pending.clear();
        } else if (line.startsWith(';')) {
            continue;
        }
        continuing = line.endsWith('\\');
        if (continuing) {
            line.chop(1);
            pending = std::move(line);
            continue;
        }
        lines.append(line);
    }
    if (continuing)
        lines.append(pending + '\\'); // a continuation into nothing: invalid
    return lines;
}

// Escapes exactly the two characters readQuoted accepts as escapes, so writing and reading
// round-trip.
QByteArray quoted(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool isPlainString(const MemoryRegistry::Value& v)
{
    // A NUL inside would be lost and a CR or LF would split the line on reading, so such strings
    // fall through to hex(1).
    if (v.type != regtype::Sz || !v.data.endsWith('\0'))
        return false;
    const QByteArray text = v.data.chopped(1);
    return !text.contains('\0') && !text.contains('\n') && !text.contains('\r');
}

void writeValue(QByteArray& out, const MemoryRegistry::Value& v)
{
    QByteArray line = v.name.isEmpty() ? QByteArray("@") : quoted(v.name);
    line += '=';
    if (isPlainString(v)) {
        out += line + quoted(v.data.chopped(1)) + "\r\n";
        return;
    }
    // Rebuilds the little-endian number; for example, the bytes 2a 01 00 00 give "dword:0000012a".
    // Dwords of any other size are written as hex(4).
    if (v.type == regtype::Dword && v.data.size() == 4) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | std::uint8_t(v.data[i]);
        out += line + "dword:" + QByteArray::number(n, 16).rightJustified(8, '0') + "\r\n";
        return;
    }
    line += v.type == regtype::Binary ? QByteArray("hex:")
                                      : "hex(" + QByteArray::number(v.type, 16) + "):";
    // The column counts every character on the current output line, starting with the "name=hex:"
    // prefix. The break check comes only after a comma, so a line never ends after the last byte.
    qsizetype column = line.size();
    out += line;
    for (qsizetype i = 0; i < v.data.size(); ++i) {
        out += QByteArray::number(std::uint8_t(v.data[i]), 16).rightJustified(2, '0');
        column += 2;
        if (i + 1 == v.data.size())
            break;
        out += ',';
        ++column;
        if (column >= WrapColumn) {
            out += "\\\r\n  ";
            column = 2;
        }
    }
    out += "\r\n";
}

void writeKey(QByteArray& out, const MemoryRegistry::Key& key, const QByteArray& path)
{
    // The root gets a section only when it has values. Empty keys below it are still written, so
    // that they survive a reload. Parents come before children, which matches how parsing
    // recreates paths.
    if (!path.isEmpty() || !key.values.isEmpty()) {
        out += "[" + QByteArray(Hive) + (path.isEmpty() ? "" : "\\") + path + "]\r\n";
        for (const MemoryRegistry::Value& v : key.values)
            writeValue(out, v);
        out += "\r\n";
    }
    for (const auto& sub : key.subkeys)
        writeKey(out, *sub, path.isEmpty() ? sub->name : path + '\\' + sub->name);
}

} // namespace

bool parseRegedit(const QByteArray& text, MemoryRegistry& into, int* damagedLines)
{
    const QList<QByteArray> lines = logicalLines(text);
    Index index(into);
    int damaged = 0;
    const bool header = !lines.isEmpty() && lines.first() == Header;
    MemoryRegistry::Key* current = nullptr;
    bool inDamagedSection = false;
    for (qsizetype i = header ? 1 : 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        if (line.startsWith('[')) {
            current = parseSectionLine(line, into, index);
            inDamagedSection = !current;
            // Only the section line itself counts; the value lines beneath it are skipped silently
            // until the next good section.
            damaged += inDamagedSection;
        } else if (current) {
            damaged += !parseValueLine(line, *current, index);
        } else if (!inDamagedSection) {
            ++damaged; // a value before any section
        }
        // Values under a damaged section line belong to a key that cannot be named:
        // they are passed over with it.
    }
    if (damagedLines)
        *damagedLines = damaged + (header ? 0 : 1);
    // False still leaves every well-formed key and value added to `into`.
    return header && damaged == 0;
}

QByteArray writeRegedit(const MemoryRegistry& from)
{
    QByteArray out = QByteArray(Header) + "\r\n\r\n";
    writeKey(out, from.root(), {});
    return out;
}

} // namespace mlw::platform
