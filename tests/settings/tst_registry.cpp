/*
 * Exercises RegistryRoutines against the in-memory registry that the test environment provides. It
 * covers reads of each value type, buffer regrowth, defaults on failure, writes, key creation and
 * deletion, and listings. Registry() returns one shared routines object, so each test sets its
 * hive, key root and subkey through atKey, and those settings stay on the object for later calls
 * that omit them. Most tests end by checking that the fake reports no open handles: every routine
 * must close each key it opens, on failure paths too.
 */
#include "Fakes.h"
#include "core/Services.h"
#include "settings/RegistryRoutines.h"

#include <QtTest>

using namespace mlw;
using namespace mlw::platform;

// Lets RegValue travel through QTest data columns and QFETCH, which need a registered metatype.
Q_DECLARE_METATYPE(RegValue)

namespace
{

// Path of the application's key under the current-user hive, the same key marlowenKey reaches as
// root Software plus subkey Marlowen.
constexpr char KeyPath[] = "Software\\Marlowen";

// Records the buffer size of every value query.
class QuerySpyRegistry : public test::FakeRegistry
{
public:
    // One entry per queryValue call, in call order, holding the buffer capacity the caller
    // offered.
    QList<std::uint32_t> capacities;
    long queryValue(Hkey key, const QByteArray& name, std::uint32_t* type, QByteArray* data,
                    std::uint32_t capacity, std::uint32_t* size) override
    {
        // Recorded before forwarding, so refused or too-small queries are counted as well.
        capacities.append(capacity);
        return FakeRegistry::queryValue(key, name, type, data, capacity, size);
    }
};

// Points the shared routines object at root\subkey under the current-user hive and returns it so a
// call can be chained; the fields stay set for any later call.
RegistryRoutines& atKey(const QByteArray& root, const QByteArray& subkey)
{
    RegistryRoutines& r = Registry();
    r.setHkey(RegistryRoutines::HKeyCurrentUser);
    r.setKeyRoot(root);
    r.setSubkey(subkey);
    return r;
}

RegistryRoutines& marlowenKey()
{
    return atKey("Software", "Marlowen");
}

} // namespace

// Each slot is one test; a slot named X_data fills the table that X then runs once per row.
class tst_Registry : public QObject
{
    Q_OBJECT
private slots:
    void readByType_data();
    void readByType();
    void longValueIsQueriedAgainWithExactSize();
    void missingKeyOrValueGivesDefault();
    void write_data();
    void write();
    void writeNeverCreatesKey();
    void emptySubkeyMeansKeyRootItself();
    void keysCreateDeleteExist();
    void deleteValueStatus();
    void listings();
    void trimNull();
};

// Each row stores raw bytes of one type under value V, then gives what GetRegistryValue returns
// with default "dflt" and what EnumRegistryValues lists for the same value.
void tst_Registry::readByType_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<RegValue>("read"); // with the default "dflt"
    // In a listing, binary and multi-string become text and unhandled types become an empty
    // RegValue.
    QTest::addColumn<RegValue>("listed");
    const RegValue dflt = RegValue::text("dflt");
    QTest::newRow("string") << uint(regtype::Sz) << QByteArray("False\0", 6)
                            << RegValue::text("False") << RegValue::text("False");
    QTest::newRow("string of one NUL is empty text")
        << uint(regtype::Sz) << QByteArray("\0", 1) << RegValue::text("") << RegValue::text("");
    // Zero bytes read as missing, so the default comes back, while the listing shows empty text;
    // compare the single-NUL row above, which reads as empty text.
    QTest::newRow("string of 0 bytes keeps the default")
        << uint(regtype::Sz) << QByteArray() << dflt << RegValue::text("");
    // Only the final NUL is dropped; the inner one survives in both the read and the listing.
    QTest::newRow("string with inner NUL")
        << uint(regtype::Sz) << QByteArray("a\0b\0", 4) << RegValue::text(QByteArray("a\0b", 3))
        << RegValue::text(QByteArray("a\0b", 3));
    QTest::newRow("8-bit text passes through")
        << uint(regtype::Sz) << QByteArray("\xe9t\xe9\0", 4) << RegValue::text("\xe9t\xe9")
        << RegValue::text("\xe9t\xe9");
    QTest::newRow("expandable without references")
        << uint(regtype::ExpandSz) << QByteArray("C:\\x\0", 5) << RegValue::text("C:\\x")
        << RegValue::text("C:\\x");
    // Longer than the text it came from: it still arrives whole.
    QTest::newRow("expandable reference")
        << uint(regtype::ExpandSz) << QByteArray("%MLW_REG_TEST%\\x\0", 17)
        << RegValue::text("/a/rather/long/expanded/folder\\x")
        << RegValue::text("/a/rather/long/expanded/folder\\x");
    QTest::newRow("expandable of 0 bytes")
        << uint(regtype::ExpandSz) << QByteArray() << dflt << RegValue::text("");
    // Binary reads back as raw bytes but lists as upper-case hex pairs separated by spaces: 0a ff
    // 10 lists as "0A FF 10".
    QTest::newRow("binary") << uint(regtype::Binary) << QByteArray("\x0a\xff\x10", 3)
                            << RegValue::bytes("\x0a\xff\x10") << RegValue::text("0A FF 10");
    QTest::newRow("binary empty") << uint(regtype::Binary) << QByteArray() << RegValue::bytes("")
                                  << RegValue::text("");
    QTest::newRow("dword all bits") << uint(regtype::Dword) << QByteArray("\xff\xff\xff\xff", 4)
                                    << RegValue::int32(-1) << RegValue::int32(-1);
    // Bytes are taken least significant first: 04 03 02 01 gives 0x01020304.
    QTest::newRow("dword little endian")
        << uint(regtype::Dword) << QByteArray("\x04\x03\x02\x01", 4) << RegValue::int32(0x01020304)
        << RegValue::int32(0x01020304);
    // A read keeps the NUL between the strings and drops the closing pair, while a listing joins
    // the strings with commas.
    QTest::newRow("multi-string") << uint(regtype::MultiSz) << QByteArray("ab\0cd\0\0", 7)
                                  << RegValue::text(QByteArray("ab\0cd", 5))
                                  << RegValue::text("ab,cd");
    // A leading empty string makes the read fall back to the default, yet the listing still shows
    // it as an empty item before the comma.
    QTest::newRow("multi-string empty first")
        << uint(regtype::MultiSz) << QByteArray("\0cd\0\0", 5) << dflt << RegValue::text(",cd");
    // Types the routines do not handle read as the default and list as an empty RegValue.
    QTest::newRow("big-endian dword not handled")
        << uint(regtype::DwordBigEndian) << QByteArray("\0\0\0\1", 4) << dflt << RegValue();
    QTest::newRow("link not handled")
        << uint(regtype::Link) << QByteArray("x") << dflt << RegValue();
}

void tst_Registry::readByType()
{
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(RegValue, read);
    QFETCH(RegValue, listed);
    // The variable the expandable-reference row expects to be substituted; set for every row,
    // referred to by that row only.
    qputenv("MLW_REG_TEST", "/a/rather/long/expanded/folder");
    test::TestEnvironment env;
    // putRaw stores the row's bytes under the row's type, so each row controls the exact stored
    // data.
    env.registry.putRaw(KeyPath, "V", type, data);

    // The read goes through the key fields set by marlowenKey, while the listing below names hive
    // and path itself.
    QCOMPARE(marlowenKey().GetRegistryValue("V", RegValue::text("dflt")), read);
    const RegEntryList entries =
        Registry().EnumRegistryValues(RegistryRoutines::HKeyCurrentUser, KeyPath);
    QCOMPARE(entries, RegEntryList{(RegEntry{"V", listed})});
    // Both the read and the listing must have closed every key they opened.
    QCOMPARE(env.registry.openHandles(), 0);
}

// Checks the two-step query: a first attempt with a fixed buffer, then a retry sized from what the
// first attempt reported.
void tst_Registry::longValueIsQueriedAgainWithExactSize()
{
    test::TestEnvironment env;
    QuerySpyRegistry spy;
    // Routes the routines' registry calls through the spy for the rest of this test so each
    // capacity offered is recorded.
    services().registry = &spy;
    const QByteArray longText(3000, 'x');
    spy.putString(KeyPath, "Long", longText);
    spy.putString(KeyPath, "Short", "y");

    QCOMPARE(marlowenKey().GetRegistryValue("Long").toText(), longText);
    // 3000 characters overflow the 1024-byte first buffer, so the second query asks for exactly
    // 3001, the characters plus their terminating NUL.
    QCOMPARE(spy.capacities, (QList<std::uint32_t>{1024, 3001}));

    spy.capacities.clear();
    QCOMPARE(marlowenKey().GetRegistryValue("Short").toText(), QByteArray("y"));
    // A value that fits the first buffer costs a single query.
    QCOMPARE(spy.capacities, QList<std::uint32_t>{1024});

    // The listing starts with 4096 bytes and asks again with the size needed.
    spy.putString(KeyPath, "Longer", QByteArray(5000, 'z'));
    // Values list in the order they were added, which puts the 5000-byte value third.
    const auto entries = Registry().EnumRegistryValues(RegistryRoutines::HKeyCurrentUser, KeyPath);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[2].data.toText(), QByteArray(5000, 'z'));
    QCOMPARE(spy.openHandles(), 0);
}

// A missing value, a missing key, a refused open and a refused query all give the caller's
// default, and with no default an empty RegValue.
void tst_Registry::missingKeyOrValueGivesDefault()
{
    test::TestEnvironment env;
    env.registry.putString(KeyPath, "There", "x");

    QVERIFY(marlowenKey().GetRegistryValue("Missing").isEmpty());
    QCOMPARE(marlowenKey().GetRegistryValue("Missing", RegValue::int32(7)), RegValue::int32(7));
    // Empty (no value) is not the same as empty text.
    QVERIFY(marlowenKey().GetRegistryValue("Missing") != RegValue::text(""));

    // Software\Nowhere is never made, so the open fails before any value is looked up.
    QVERIFY(atKey("Software", "Nowhere").GetRegistryValue("There").isEmpty());
    QCOMPARE(atKey("Software", "Nowhere").GetRegistryValue("There", RegValue::boolean(true)),
             RegValue::boolean(true));

    // Setting failOpen makes opening the key fail with that status; 0 turns the refusal off again.
    env.registry.failOpen = status::AccessDenied;
    QCOMPARE(marlowenKey().GetRegistryValue("There", RegValue::text("d")), RegValue::text("d"));
    env.registry.failOpen = 0;
    // Here the key opens but the query is refused; the key must still be closed, as the handle
    // check below shows.
    env.registry.failQuery = status::AccessDenied;
    QCOMPARE(marlowenKey().GetRegistryValue("There", RegValue::text("d")), RegValue::text("d"));
    QCOMPARE(env.registry.openHandles(), 0);
}

// Columns: the value given, the type number passed to SetRegistryValue, the expected return,
// whether a value gets stored, and the stored bytes.
void tst_Registry::write_data()
{
    QTest::addColumn<RegValue>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text") << RegValue::text("False") << 1 << true << true
                          << QByteArray("False\0", 6);
    QTest::newRow("empty text") << RegValue::text("") << 1 << true << true << QByteArray("\0", 1);
    // Non-text values are turned into text for type 1: -5 becomes "-5" plus NUL, true becomes
    // "True" plus NUL.
    QTest::newRow("number as text")
        << RegValue::int32(-5) << 1 << true << true << QByteArray("-5\0", 3);
    QTest::newRow("boolean as text")
        << RegValue::boolean(true) << 1 << true << true << QByteArray("True\0", 5);
    QTest::newRow("expandable") << RegValue::text("%HOME%") << 2 << true << true
                                << QByteArray("%HOME%\0", 7);
    // Text that already ends in NUL gets one more, giving the double NUL that closes the list.
    QTest::newRow("multi-string gets its final NUL") << RegValue::text(QByteArray("a\0b\0", 4)) << 7
                                                     << true << true << QByteArray("a\0b\0\0", 5);
    QTest::newRow("binary") << RegValue::bytes(QByteArray("\x01\x00\xff", 3)) << 3 << true << true
                            << QByteArray("\x01\x00\xff", 3);
    QTest::newRow("dword") << RegValue::int32(-1) << 4 << true << true
                           << QByteArray("\xff\xff\xff\xff", 4);
    // Text is parsed as a number for type 4: 258 is 0x102, stored least significant byte first as
    // 02 01 00 00.
    QTest::newRow("dword from text")
        << RegValue::text("258") << 4 << true << true << QByteArray("\x02\x01\0\0", 4);
    // Text that does not parse fails the call and nothing is stored.
    QTest::newRow("dword from non-number")
        << RegValue::text("x") << 4 << false << false << QByteArray();
    // Types 5 and 0 report success yet store nothing.
    QTest::newRow("type 5 writes nothing")
        << RegValue::int32(1) << 5 << true << false << QByteArray();
    QTest::newRow("type 0 writes nothing")
        << RegValue::text("a") << 0 << true << false << QByteArray();
}

void tst_Registry::write()
{
    QFETCH(RegValue, value);
    QFETCH(int, type);
    QFETCH(bool, result);
    QFETCH(bool, stored);
    QFETCH(QByteArray, bytes);
    test::TestEnvironment env;
    // The key has to exist beforehand, since SetRegistryValue never creates it.
    env.registry.make(KeyPath);

    QCOMPARE(marlowenKey().SetRegistryValue("V", value, type), result);
    // find returns the fake's record of the key, whose values list holds the raw type and bytes as
    // written.
    const MemoryRegistry::Key* key = env.registry.find(KeyPath);
    QCOMPARE(key->values.size(), stored ? 1 : 0);
    if (stored) {
        QCOMPARE(key->values[0].type, std::uint32_t(type));
        QCOMPARE(key->values[0].data, bytes);
    }
    QCOMPARE(env.registry.openHandles(), 0);
}

void tst_Registry::writeNeverCreatesKey()
{
    test::TestEnvironment env;
    // Writing to a missing key fails, and the key stays missing.
    QVERIFY(!marlowenKey().SetRegistryValue("V", RegValue::text("x"), 1));
    QVERIFY(!env.registry.find(KeyPath));

    env.registry.make(KeyPath);
    // With the key present, a refused set still fails, and no handle is left open.
    env.registry.failSet = status::AccessDenied;
    QVERIFY(!marlowenKey().SetRegistryValue("V", RegValue::text("x"), 1));
    QCOMPARE(env.registry.openHandles(), 0);
}

void tst_Registry::emptySubkeyMeansKeyRootItself()
{
    test::TestEnvironment env;
    const QByteArray run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    env.registry.make(run);
    // An empty subkey makes every routine work on the key root itself.
    RegistryRoutines& r = atKey(run, "");
    QVERIFY(r.KeyExists());
    QVERIFY(r.SetRegistryValue("Marlowen", RegValue::text("/opt/m/marlowen"), 1));
    QCOMPARE(env.registry.stringValue(run, "Marlowen"), QByteArray("/opt/m/marlowen"));
    // The same value reads back when the path is split differently between root and subkey.
    QCOMPARE(atKey("Software\\Microsoft\\Windows\\CurrentVersion", "Run")
                 .GetRegistryValue("Marlowen")
                 .toText(),
             QByteArray("/opt/m/marlowen"));
    QCOMPARE(atKey(run, "").DeleteValue("Marlowen"), 0);
    QVERIFY(!env.registry.hasValue(run, "Marlowen"));
}

void tst_Registry::keysCreateDeleteExist()
{
    test::TestEnvironment env;
    RegistryRoutines& r = atKey("Software", "");
    // CreateKey reports success as the text "0".
    QCOMPARE(r.CreateKey(QByteArray("Marlowen")), QByteArray("0"));
    QVERIFY(env.registry.find(KeyPath));
    // Names match regardless of case, so MARLOWEN reuses the existing key, still answers "0" and
    // adds no second subkey.
    QCOMPARE(r.CreateKey(QByteArray("MARLOWEN")), QByteArray("0")); // already there
    QCOMPARE(env.registry.find("Software")->subkeys.size(), 1);

    // Without a name, Subkey takes its place.
    atKey("Software", "Other");
    // With no name argument the key created is the Subkey set by atKey above, giving
    // Software\Other.
    QCOMPARE(Registry().CreateKey(), QByteArray("0"));
    QVERIFY(Registry().KeyExists());
    QVERIFY(env.registry.find("Software\\Other"));

    // A refused create returns an empty byte array instead of a status text, and no key appears.
    env.registry.failCreate = status::AccessDenied;
    QCOMPARE(Registry().CreateKey(QByteArray("Refused")), QByteArray());
    QVERIFY(!env.registry.find("Software\\Refused"));
    env.registry.failCreate = 0;

    // DeleteKey removes a child of root\subkey, here of Software itself.
    QCOMPARE(atKey("Software", "").DeleteKey("Other"), 0);
    QVERIFY(!env.registry.find("Software\\Other"));
    // Deleting a key that is not there still returns 0.
    QCOMPARE(Registry().DeleteKey("Never there"), 0);
    QVERIFY(!atKey("Software", "Other").KeyExists());
    QVERIFY(atKey("Software", "Marlowen").KeyExists());
    QCOMPARE(env.registry.openHandles(), 0);
}

// DeleteValue hands back a status: 0 when removed, 2 when the value or the key is missing, 5 when
// opening is refused.
void tst_Registry::deleteValueStatus()
{
    test::TestEnvironment env;
    env.registry.putString(KeyPath, "V", "x");
    QCOMPARE(marlowenKey().DeleteValue("V"), 0);
    QCOMPARE(marlowenKey().DeleteValue("V"), 2);
    QCOMPARE(atKey("Software", "Nowhere").DeleteValue("V"), 2);
    env.registry.failOpen = status::AccessDenied;
    QCOMPARE(marlowenKey().DeleteValue("V"), 5);
    QCOMPARE(env.registry.openHandles(), 0);
}

void tst_Registry::listings()
{
    test::TestEnvironment env;
    env.registry.make("Software\\B");
    env.registry.make("Software\\a");
    env.registry.make("Software\\C\\Deeper");
    env.registry.putString("Software", "z", "1");
    env.registry.putString("Software", "y", "2");
    const qint32 hkcu = RegistryRoutines::HKeyCurrentUser;

    // Fields of the current key play no part.
    atKey("Elsewhere", "Nothing");
    // Subkeys come back in creation order, not sorted, and only direct children: Deeper under C is
    // absent.
    QCOMPARE(Registry().EnumRegistryKeys(hkcu, "Software"), (QList<QByteArray>{"B", "a", "C"}));
    // An empty path lists the hive's top-level keys.
    QCOMPARE(Registry().EnumRegistryKeys(hkcu, ""), QList<QByteArray>{"Software"});
    QCOMPARE(Registry().EnumRegistryKeys(hkcu, "Software\\Missing"), QList<QByteArray>{});
    QCOMPARE(Registry().EnumRegistryValues(hkcu, "Software"),
             (RegEntryList{{"z", RegValue::text("1")}, {"y", RegValue::text("2")}}));
    QCOMPARE(Registry().EnumRegistryValues(hkcu, "Software\\Missing"), RegEntryList{});
    QCOMPARE(Registry().EnumRegistryValues(hkcu, ""), RegEntryList{});

    // A name too long for the 260-character buffer ends the listing.
    env.registry.make("Software\\" + QByteArray(260, 'n'));
    env.registry.make("Software\\after");
    // B, a and C are listed, then the 260-character name stops the listing, so "after" is never
    // reached and the count stays 3.
    QCOMPARE(Registry().EnumRegistryKeys(hkcu, "Software").size(), 3);
    QCOMPARE(env.registry.openHandles(), 0);
}

// TrimNull cuts a byte array at its first NUL, in place, and returns the result.
void tst_Registry::trimNull()
{
    QByteArray plain("plain");
    QCOMPARE(RegistryRoutines::TrimNull(plain), QByteArray("plain"));
    QByteArray cut("ab\0cd", 5);
    QCOMPARE(RegistryRoutines::TrimNull(cut), QByteArray("ab"));
    QCOMPARE(cut, QByteArray("ab")); // changed in place
    QByteArray leading("\0x", 2);
    // A leading NUL leaves nothing behind.
    QCOMPARE(RegistryRoutines::TrimNull(leading), QByteArray(""));
}

// Supplies main, which creates the application object and runs every slot.
QTEST_MAIN(tst_Registry)
#include "tst_registry.moc"
