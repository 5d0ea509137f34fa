// The REGEDIT4 form of the hive: writing, reading back, and refusing what is not one.
#include "platform/RegeditFormat.h"

#include <QtTest>
#include <random>

using namespace mlw::platform;

namespace
{

using Registry = MemoryRegistry;

// Finds the key by path, then scans its values with Registry::sameName, so a lookup by "blob"
// finds a value stored as "Blob"; returns null when either the key or the value is absent.
const Registry::Value* valueAt(const Registry& r, const QByteArray& path, const QByteArray& name)
{
    const Registry::Key* key = r.find(path);
    if (!key)
        return nullptr;
    for (const Registry::Value& v : key->values) {
        if (Registry::sameName(v.name, name))
            return &v;
    }
    return nullptr;
}

// Writing what was read gives a text that reads back to the same tree.
bool roundTripsStably(const Registry& r)
{
    // Stability is checked on the text, not on the trees: the second write must match the first
    // byte for byte, and a refused parse also counts as failure.
    const QByteArray text = writeRegedit(r);
    Registry again;
    return parseRegedit(text, again) && writeRegedit(again) == text;
}

// Builds the four bytes of n lowest first, e.g. 10 gives 0a 00 00 00, the raw form that the writer
// shows as dword:0000000a.
QByteArray le32(std::uint32_t n)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b += char((n >> (8 * i)) & 0xff);
    return b;
}

} // namespace

class tst_Regedit : public QObject
{
    Q_OBJECT
private slots:
    void valueForms_data();
    void valueForms();
    void longDataWraps();
    void treeAndCase();
    void readsHandWritten_data();
    void readsHandWritten();
    void refuses_data();
    void refuses();
    void survivesRandomInput();
};

// Each row gives a value's name, type and raw bytes, and the single line the writer must produce
// for it; valueForms also reads that line back to the same bytes.
void tst_Regedit::valueForms_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("line");
    using B = QByteArray;
    // A string whose bytes end in exactly one NUL is written as quoted text without that NUL, and
    // reading adds it back: 4 bytes "1.5\0" become "1.5".
    QTest::newRow("string") << B("Version") << 1u << B("1.5\0", 4) << B("\"Version\"=\"1.5\"");
    QTest::newRow("string only NUL") << B("s") << 1u << B("\0", 1) << B("\"s\"=\"\"");
    // With no bytes there is no closing NUL to drop, so the quoted form would read back as one NUL
    // byte; hex(1) with nothing after the colon keeps it empty.
    QTest::newRow("string no bytes") << B("s") << 1u << B() << B("\"s\"=hex(1):");
    // A string with no final NUL, with two final NULs, or with an inner NUL, LF or CR in the
    // following rows falls back to hex(1) with every byte spelled out.
    QTest::newRow("string without NUL") << B("s") << 1u << B("abc") << B("\"s\"=hex(1):61,62,63");
    QTest::newRow("string two NULs")
        << B("s") << 1u << B("ab\0\0", 4) << B("\"s\"=hex(1):61,62,00,00");
    QTest::newRow("string inner NUL")
        << B("s") << 1u << B("a\0b\0", 4) << B("\"s\"=hex(1):61,00,62,00");
    QTest::newRow("string with LF")
        << B("s") << 1u << B("a\nb\0", 4) << B("\"s\"=hex(1):61,0a,62,00");
    QTest::newRow("string with CR")
        << B("s") << 1u << B("a\rb\0", 4) << B("\"s\"=hex(1):61,0d,62,00");
    // Bytes above 0x7f pass through quoted names and text unchanged.
    QTest::newRow("string 8-bit") << B("caf\xe9") << 1u << B("na\xefve\0", 6)
                                  << B("\"caf\xe9\"=\"na\xefve\"");
    // Only the backslash and the double quote are escaped, each with a backslash.
    QTest::newRow("escapes") << B("a\"b\\c") << 1u << B("C:\\x \"q\"\0", 9)
                             << B("\"a\\\"b\\\\c\"=\"C:\\\\x \\\"q\\\"\"");
    // The empty name is written as a bare @, while a value really named "@" stays quoted so that
    // the two do not read back as the same name.
    QTest::newRow("default value") << B() << 1u << B("d\0", 2) << B("@=\"d\"");
    QTest::newRow("name @ is not default") << B("@") << 1u << B("d\0", 2) << B("\"@\"=\"d\"");
    // Type 2 is always written as hex(2), even when its bytes would fit the quoted form.
    QTest::newRow("expandable") << B("e") << 2u << B("%H%\0", 4) << B("\"e\"=hex(2):25,48,25,00");
    // Type 3 uses the plain hex: prefix with no type number.
    QTest::newRow("binary") << B("b") << 3u << B("\x0a\xff\x10") << B("\"b\"=hex:0a,ff,10");
    QTest::newRow("binary empty") << B("b") << 3u << B() << B("\"b\"=hex:");
    // A type 4 value is written as dword with eight lowercase digits only when it holds exactly
    // four bytes; the short and long rows below become hex(4).
    QTest::newRow("dword") << B("n") << 4u << le32(10) << B("\"n\"=dword:0000000a");
    QTest::newRow("dword all bits")
        << B("n") << 4u << le32(0xffffffff) << B("\"n\"=dword:ffffffff");
    QTest::newRow("dword short") << B("n") << 4u << B("\x01\x02") << B("\"n\"=hex(4):01,02");
    QTest::newRow("dword long") << B("n") << 4u << B("12345") << B("\"n\"=hex(4):31,32,33,34,35");
    QTest::newRow("big endian") << B("n") << 5u << B("\0\0\0\1", 4)
                                << B("\"n\"=hex(5):00,00,00,01");
    QTest::newRow("multi string") << B("m") << 7u << B("a\0b\0\0", 5)
                                  << B("\"m\"=hex(7):61,00,62,00,00");
    QTest::newRow("none") << B("z") << 0u << B("\x7f") << B("\"z\"=hex(0):7f");
    // The type number inside hex(...) is written in lowercase hex without padding: 11 becomes b
    // and 0x8000abcd keeps all eight digits.
    QTest::newRow("qword") << B("q") << 11u << B(8, '\1')
                           << B("\"q\"=hex(b):01,01,01,01,01,01,01,01");
    QTest::newRow("odd type") << B("o") << 0x8000abcdu << B("x") << B("\"o\"=hex(8000abcd):78");
}

void tst_Regedit::valueForms()
{
    QFETCH(QByteArray, name);
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, line);

    Registry r;
    // make creates the missing parent key as well, which is why the expected text carries a
    // Software section with no values.
    Registry::putValue(*r.make("Software\\Marlowen"), name, type, data);
    const QByteArray text = writeRegedit(r);
    // Sections end with CRLF and a blank line, including the last one; the root section does not
    // appear here because it holds no values.
    QCOMPARE(text, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n" +
                       line + "\r\n\r\n");

    Registry back;
    // The read must restore the name's exact spelling, the type and every byte, including the NUL
    // dropped from the quoted form.
    QVERIFY(parseRegedit(text, back));
    const Registry::Value* v = valueAt(back, "Software\\Marlowen", name);
    QVERIFY(v);
    QCOMPARE(v->name, name);
    QCOMPARE(v->type, type);
    QCOMPARE(v->data, data);
}

void tst_Regedit::longDataWraps()
{
    // char(i) wraps at 256, so the 300 bytes run through every byte value and then 0 to 43 again.
    QByteArray data;
    for (int i = 0; i < 300; ++i)
        data += char(i);
    Registry r;
    Registry::putValue(*r.make("K"), "Blob", 3, data);
    Registry::putValue(*r.make("K"), "Text", 1, QByteArray(2000, 'x') + '\0');
    const QByteArray text = writeRegedit(r);
    // Splitting on LF leaves each line's CR attached, so the limit of 81 allows 80 visible
    // characters.
    const QList<QByteArray> lines = text.split('\n');
    QVERIFY(lines.size() > 10);
    // Only the text value's line is exempt from the limit; the blob's 300 bytes at three
    // characters each must be spread over continued lines, which is what the count above 10
    // checks.
    for (const QByteArray& line : lines) {
        if (!line.startsWith("\"Text\""))
            QVERIFY2(line.size() <= 81, line.constData());
    }
    Registry back;
    QVERIFY(parseRegedit(text, back));
    // The names are looked up in another case, and the text's length of 2001 counts the 2000
    // characters plus the NUL restored on reading.
    QCOMPARE(valueAt(back, "K", "blob")->data, data);
    QCOMPARE(valueAt(back, "K", "text")->data.size(), 2001);
}

void tst_Regedit::treeAndCase()
{
    // Key order, empty keys, values of the root, and names that differ only in case.
    Registry r;
    r.make("Software\\Marlowen");
    r.make("Software\\Empty\\Deep");
    // Key names match without regard to case, so this reuses Software and Marlowen under their
    // first spelling and adds only Sub.
    r.make("SOFTWARE\\marlowen\\Sub"); // the same keys, first spelling kept
    Registry::putValue(r.root(), "RootValue", 1, QByteArray("r\0", 2));
    Registry::putValue(*r.make("software\\MARLOWEN"), "Enabled", 1, QByteArray("True\0", 5));
    // ENABLED replaces the data of the value made as Enabled, and the expected text shows that the
    // first spelling of the name is kept.
    Registry::putValue(*r.make("Software\\Marlowen"), "ENABLED", 1, QByteArray("False\0", 6));
    const QByteArray text = writeRegedit(r);
    // Keys come out depth first in the order they were made (Marlowen and its Sub before Empty),
    // and the root section is written first because it holds a value.
    QCOMPARE(text, QByteArray("REGEDIT4\r\n\r\n"
                              "[HKEY_CURRENT_USER]\r\n\"RootValue\"=\"r\"\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n"
                              "\"Enabled\"=\"False\"\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Marlowen\\Sub]\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Empty]\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Empty\\Deep]\r\n\r\n"));
    QVERIFY(roundTripsStably(r));
}

// Each row is hand-written text that the reader must accept, with the key, value name, type and
// bytes it must produce.
void tst_Regedit::readsHandWritten_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    using B = QByteArray;
    const B head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Marlowen]\n";
    QTest::newRow("LF line ends") << B(head + "\"a\"=\"x\"\n") << B("Software\\Marlowen") << B("a")
                                  << 1u << B("x\0", 2);
    // The last line has no line end, and dword accepts fewer than eight digits: 1 gives le32(1).
    QTest::newRow("no final line end") << B("REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=dword:1")
                                       << B("K") << B("a") << 4u << le32(1);
    // A backslash at the end of a line continues the hex list after either LF or CRLF, and the
    // whitespace that starts the next line is skipped.
    QTest::newRow("continued hex") << B(head + "\"b\"=hex:01,02,\\\n    03,\\\r\n\t04\n")
                                   << B("Software\\Marlowen") << B("b") << 3u << B("\1\2\3\4");
    // Lines that start with ';', blank lines, and spaces around the brackets and around '=' are
    // all ignored.
    QTest::newRow("comments and blanks")
        << B("REGEDIT4\n; a comment\n\n  [HKEY_CURRENT_USER\\K]  \n;x\n  \"a\" = \"y\"  \n")
        << B("K") << B("a") << 1u << B("y\0", 2);
    QTest::newRow("letter case of words")
        << B("REGEDIT4\n[hkey_current_user\\K]\n\"d\"=DWORD:FFFFFFFE\n") << B("K") << B("d") << 4u
        << le32(0xfffffffe);
    // Bytes may have one digit and may follow a space after the comma; the path and name are
    // looked up in other cases to show that matching ignores case.
    QTest::newRow("short hex bytes") << B(head + "\"b\"=HEX(7):61, 0,0") << B("software\\marlowen")
                                     << B("B") << 7u << B("a\0\0", 3);
    // A value named again, in any case, replaces the earlier one, so "a" reads as "2".
    QTest::newRow("last of a repeated value")
        << B(head + "\"a\"=\"1\"\n\"A\"=\"2\"\n") << B("Software\\Marlowen") << B("a") << 1u
        << B("2\0", 2);
    // Opening the same key again under another spelling adds its values to the key already read.
    QTest::newRow("repeated section")
        << B(head + "[HKEY_CURRENT_USER\\Other]\n[HKEY_CURRENT_USER\\SOFTWARE\\MARLOWEN]\n"
                    "\"c\"=\"z\"\n")
        << B("Software\\Marlowen") << B("c") << 1u << B("z\0", 2);
    // An empty path is the root key, and @ reads as the empty name.
    QTest::newRow("root values") << B("REGEDIT4\n[HKEY_CURRENT_USER]\n@=\"r\"\n") << B() << B()
                                 << 1u << B("r\0", 2);
    // The key name runs to the last ']' on the line, so "a]b]]" names the key a]b].
    QTest::newRow("bracket in key name") << B("REGEDIT4\n[HKEY_CURRENT_USER\\a]b]]\n\"v\"=\"w\"")
                                         << B("a]b]") << B("v") << 1u << B("w\0", 2);
    // A ';' inside quoted text is data, not the start of a comment.
    QTest::newRow("semicolon in text")
        << B(head + "\"a\"=\"x;y\"") << B("Software\\Marlowen") << B("a") << 1u << B("x;y\0", 4);
}

void tst_Regedit::readsHandWritten()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, name);
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    Registry r;
    QVERIFY(parseRegedit(text, r));
    const Registry::Value* v = valueAt(r, path, name);
    QVERIFY(v);
    QCOMPARE(v->type, type);
    QCOMPARE(v->data, data);
    // Everything the reader accepts must also write back and read again to the same text.
    QVERIFY(roundTripsStably(r));
}

// Each row is text that parseRegedit must refuse.
void tst_Regedit::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    using B = QByteArray;
    const B head = "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n";
    QTest::newRow("empty") << B();
    QTest::newRow("no header") << B("[HKEY_CURRENT_USER\\K]\n\"a\"=\"b\"\n");
    // Only the REGEDIT4 header is known, and it must be the very first line; a blank line before
    // it is refused.
    QTest::newRow("other header") << B("Windows Registry Editor Version 5.00\n");
    QTest::newRow("header not first") << B("\nREGEDIT4\n");
    QTest::newRow("value before section") << B("REGEDIT4\n\"a\"=\"b\"\n");
    QTest::newRow("other hive") << B("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n");
    // The hive name must end at ']' or '\\', so a longer word that starts with it is a different
    // hive.
    QTest::newRow("hive prefix only") << B("REGEDIT4\n[HKEY_CURRENT_USERX]\n");
    // The '-' forms that delete a key or a value are refused rather than read.
    QTest::newRow("deleting section") << B("REGEDIT4\n[-HKEY_CURRENT_USER\\K]\n");
    QTest::newRow("unclosed section") << B("REGEDIT4\n[HKEY_CURRENT_USER\\K\n");
    QTest::newRow("unclosed quote") << B(head + "\"a\"=\"b\n");
    QTest::newRow("unclosed name") << B(head + "\"a=\"b\"\n");
    QTest::newRow("unknown escape") << B(head + "\"a\"=\"b\\n\"\n");
    QTest::newRow("junk after text") << B(head + "\"a\"=\"b\" x\n");
    QTest::newRow("no equals") << B(head + "\"a\" \"b\"\n");
    QTest::newRow("deleting value") << B(head + "\"a\"=-\n");
    QTest::newRow("bare word") << B(head + "a=\"b\"\n");
    QTest::newRow("unknown data") << B(head + "\"a\"=qword:1\n");
    // A dword takes one to eight hex digits, a hex byte one or two, and a type number at most
    // eight digits.
    QTest::newRow("dword too long") << B(head + "\"a\"=dword:123456789\n");
    QTest::newRow("dword empty") << B(head + "\"a\"=dword:\n");
    QTest::newRow("dword not hex") << B(head + "\"a\"=dword:12g4\n");
    QTest::newRow("hex bad byte") << B(head + "\"a\"=hex:01,1g\n");
    QTest::newRow("hex byte too long") << B(head + "\"a\"=hex:012\n");
    // A list may not end on a comma unless a backslash continues it onto a following line that has
    // bytes.
    QTest::newRow("hex trailing comma") << B(head + "\"a\"=hex:01,\n");
    QTest::newRow("hex empty byte") << B(head + "\"a\"=hex:01,,02\n");
    QTest::newRow("hex type unclosed") << B(head + "\"a\"=hex(2:00\n");
    QTest::newRow("hex type no colon") << B(head + "\"a\"=hex(2)00\n");
    QTest::newRow("hex type too long") << B(head + "\"a\"=hex(123456789):00\n");
    QTest::newRow("continued into nothing") << B(head + "\"a\"=hex:01,\\\n");
    QTest::newRow("continued at end") << B(head + "\"a\"=hex:01,\\");
}

void tst_Regedit::refuses()
{
    QFETCH(QByteArray, text);
    Registry r;
    // Only the result is checked; what r holds after a refusal is not.
    QVERIFY(!parseRegedit(text, r));
}

void tst_Regedit::survivesRandomInput()
{
    // Random bytes, random lines of the format's own pieces, and mutations of a valid
    // file: none may crash, and whatever reads as a hive must write back and read again
    // to the same text.
    const QByteArray valid =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n\"First_Run\"=\"False\"\r\n"
        "@=\"x\\\\y\\\"\"\r\n\"n\"=dword:0000ffff\r\n\"b\"=hex:01,02,\\\r\n  03\r\n"
        "\"m\"=hex(7):61,00,00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
        "CurrentVersion\\Run]\r\n\"Marlowen\"=\"/opt/m/marlowen\"\r\n";
    const QList<QByteArray> pieces = {"REGEDIT4",
                                      "[",
                                      "]",
                                      "HKEY_CURRENT_USER",
                                      "\\",
                                      "\"",
                                      "=",
                                      "@",
                                      "dword:",
                                      "hex:",
                                      "hex(",
                                      "):",
                                      ",",
                                      "0",
                                      "a",
                                      "ff",
                                      "\r\n",
                                      "\n",
                                      "\r",
                                      " ",
                                      ";",
                                      "\\\"",
                                      "\\\\",
                                      "-",
                                      QByteArray("\0", 1),
                                      "\xe9"};
    // The fixed seed makes every run draw the same inputs, so a failure can be reproduced.
    std::mt19937 rng(20261215);
    // below(n) takes rng() modulo n and needs n above zero.
    auto below = [&](qsizetype n) { return qsizetype(rng() % std::uint32_t(n)); };

    int parsed = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray input;
        // The three kinds take turns by round: random bytes, random pieces of the format, and
        // mutations of the valid file.
        switch (round % 3) {
        case 0:
            for (qsizetype i = below(200); i > 0; --i)
                input += char(rng());
            // Odd rounds among the random-byte ones (3, 9, 15, ...) get the header, so the bytes
            // reach past the header check.
            if (round % 2)
                input.prepend("REGEDIT4\n");
            break;
        case 1:
            input = "REGEDIT4\r\n";
            // Up to 59 pieces after the header, drawn with repeats.
            for (qsizetype i = below(60); i > 0; --i)
                input += pieces[below(pieces.size())];
            break;
        default:
            input = valid;
            for (qsizetype i = 1 + below(4); i > 0; --i) {
                const qsizetype at = below(input.size());
                // One to four mutations, each one overwriting a byte, removing one to eight bytes,
                // inserting a piece, or copying a slice of up to 19 bytes to another place.
                switch (below(4)) {
                case 0:
                    input[at] = char(rng());
                    break;
                case 1:
                    input.remove(at, 1 + below(8));
                    break;
                case 2:
                    input.insert(at, pieces[below(pieces.size())]);
                    break;
                default:
                    input.insert(at, input.mid(below(input.size()), below(20)));
                }
                // An emptied input stops the mutations, since below(input.size()) would otherwise
                // take a value modulo zero.
                if (input.isEmpty())
                    break;
            }
        }
        Registry r;
        // Refused inputs only have to survive; the round-trip check applies to accepted ones.
        if (!parseRegedit(input, r))
            continue;
        ++parsed;
        // The input is printed percent-encoded so that its control bytes show in the failure
        // message.
        QVERIFY2(roundTripsStably(r), input.toPercentEncoding().constData());
    }
    QVERIFY(parsed > 0); // the mutations must reach past the refusals
}

QTEST_GUILESS_MAIN(tst_Regedit)
#include "tst_regedit.moc"
