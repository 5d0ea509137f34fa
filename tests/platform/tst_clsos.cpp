#include "Fakes.h"
#include "platform/clsOS.h"

#include <QtTest>

using namespace mlw;
using mlw::platform::clsOS;

class tst_clsOS : public QObject
{
    Q_OBJECT
private slots:
    void name_data();
    void name();
    void productType_data();
    void productType();
    void suite_data();
    void suite();
    void plainProperties();
    void servicePack_data();
    void servicePack();
    void failedQueries();
};

void tst_clsOS::name_data()
{
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<uint>("platformId");
    QTest::addColumn<QByteArray>("csd");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("extended");
    QTest::newRow("NT 3.51") << 3u << 51u << 2u << QByteArray() << QByteArray("Windows NT 3.51")
                             << false;
    QTest::newRow("3 not NT") << 3u << 10u << 1u << QByteArray()
                              << QByteArray("Unknown OS Version 3.10") << false;
    QTest::newRow("95") << 4u << 0u << 1u << QByteArray() << QByteArray("Windows 95") << false;
    QTest::newRow("95 OSR2 C") << 4u << 0u << 1u << QByteArray(" C ")
                               << QByteArray("Windows 95 OSR2") << false;
    QTest::newRow("95 OSR2 small b")
        << 4u << 0u << 1u << QByteArray("b") << QByteArray("Windows 95 OSR2") << false;
    QTest::newRow("95 with A") << 4u << 0u << 1u << QByteArray("A") << QByteArray("Windows 95")
                               << false;
    QTest::newRow("NT4 SP5") << 4u << 0u << 2u << QByteArray("Service Pack 5")
                             << QByteArray("Windows NT 4.0") << false;
    QTest::newRow("NT4 SP6") << 4u << 0u << 2u << QByteArray("Service Pack 6")
                             << QByteArray("Windows NT 4.0") << true;
    QTest::newRow("NT4 SP6a padded") << 4u << 0u << 2u << QByteArray(" service pack 6a \0\0", 19)
                                     << QByteArray("Windows NT 4.0") << true;
    QTest::newRow("NT4 no SP") << 4u << 0u << 2u << QByteArray() << QByteArray("Windows NT 4.0")
                               << false;
    QTest::newRow("4.0 other platform") << 4u << 0u << 3u << QByteArray()
                                        << QByteArray("Unknown OS Version 4.0 Platform 3") << false;
    QTest::newRow("98 SE") << 4u << 10u << 1u << QByteArray(" A ") << QByteArray("Windows 98 SE")
                           << false;
    QTest::newRow("98 SE small a")
        << 4u << 10u << 1u << QByteArray("a") << QByteArray("Windows 98 SE") << false;
    QTest::newRow("98") << 4u << 10u << 1u << QByteArray() << QByteArray("Windows 98") << false;
    QTest::newRow("ME") << 4u << 90u << 1u << QByteArray(" ") << QByteArray("Windows ME") << false;
    QTest::newRow("4 other minor")
        << 4u << 3u << 1u << QByteArray() << QByteArray("Unknown OS Version 4.3") << false;
    QTest::newRow("2000") << 5u << 0u << 2u << QByteArray() << QByteArray("Windows 2000") << true;
    QTest::newRow("XP") << 5u << 1u << 2u << QByteArray("Service Pack 3")
                        << QByteArray("Windows XP") << true;
    QTest::newRow(".NET") << 5u << 2u << 2u << QByteArray() << QByteArray("Windows .NET") << true;
    QTest::newRow("5 other minor")
        << 5u << 7u << 2u << QByteArray() << QByteArray("Unknown OS Version 5.7") << true;
    QTest::newRow("6.0") << 6u << 0u << 2u << QByteArray() << QByteArray("Unknown OS Version 6.0")
                         << false;
    QTest::newRow("10.0") << 10u << 0u << 2u << QByteArray()
                          << QByteArray("Unknown OS Version 10.0") << false;
}

void tst_clsOS::name()
{
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(uint, platformId);
    QFETCH(QByteArray, csd);
    QFETCH(QByteArray, expected);
    QFETCH(bool, extended);
    test::FakeVersionInfo version;
    version.setVersion(major, minor, platformId, csd);
    const clsOS os(version);
    QCOMPARE(os.OS_Name(), expected);
    QCOMPARE(version.basicCalls, 1);
    QCOMPARE(version.extendedCalls, extended ? 1 : 0);
    if (!extended) {
        QCOMPARE(os.OS_ServicePack(), QByteArray());
        QCOMPARE(os.OS_Suite(), QByteArray());
        QCOMPARE(os.OS_ProductType(), QByteArray());
    }
}

void tst_clsOS::productType_data()
{
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<uint>("product");
    QTest::addColumn<uint>("suite");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray none;
    // Windows NT 4.0 (service pack 6, so the extended record is read).
    QTest::newRow("4 workstation") << 4u << 0u << 1u << 0u << QByteArray("Workstation");
    QTest::newRow("4 DC") << 4u << 0u << 2u << 0u << QByteArray("Domain Controller");
    QTest::newRow("4 server") << 4u << 0u << 3u << 0u << QByteArray("Server");
    QTest::newRow("4 advanced") << 4u << 0u << 3u << 0x2u << QByteArray("Advanced Server");
    QTest::newRow("4 type 4") << 4u << 0u << 4u << 0u << none;
    QTest::newRow("2000 pro") << 5u << 0u << 1u << 0u << QByteArray("Professional");
    QTest::newRow("2000 DC") << 5u << 0u << 2u << 0x2u << QByteArray("Domain Controller");
    QTest::newRow("2000 server") << 5u << 0u << 3u << 0u << QByteArray("Server");
    QTest::newRow("2000 advanced") << 5u << 0u << 3u << 0x2u << QByteArray("Advanced Server");
    QTest::newRow("2000 type 0") << 5u << 0u << 0u << 0u << none;
    QTest::newRow("XP pro") << 5u << 1u << 1u << 0x100u << QByteArray("Professional");
    QTest::newRow("XP home") << 5u << 1u << 1u << 0x300u << QByteArray("Home Edition");
    QTest::newRow("XP DC") << 5u << 1u << 2u << 0u << QByteArray("Domain Controller");
    QTest::newRow("XP server ignores 0x2") << 5u << 1u << 3u << 0x2u << QByteArray("Server");
    QTest::newRow(".NET workstation") << 5u << 2u << 1u << 0u << none;
    QTest::newRow(".NET DC") << 5u << 2u << 2u << 0u << QByteArray("Domain Controller");
    QTest::newRow(".NET datacenter") << 5u << 2u << 3u << 0x482u << QByteArray("DataCenter Server");
    QTest::newRow(".NET enterprise") << 5u << 2u << 3u << 0x402u << QByteArray("Enterprise Server");
    QTest::newRow(".NET web") << 5u << 2u << 3u << 0x400u << QByteArray("Web Server");
    QTest::newRow(".NET server") << 5u << 2u << 3u << 0u << QByteArray("Server");
    QTest::newRow("5.3") << 5u << 3u << 1u << 0u << none;
}

void tst_clsOS::productType()
{
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(uint, product);
    QFETCH(uint, suite);
    QFETCH(QByteArray, expected);
    test::FakeVersionInfo version;
    version.setVersion(major, minor, 2, major == 4 ? "Service Pack 6" : "");
    version.info.productType = std::uint8_t(product);
    version.info.suiteMask = std::uint16_t(suite);
    QCOMPARE(clsOS(version).OS_ProductType(), expected);
}

void tst_clsOS::suite_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("none") << 0u << QByteArray();
    QTest::newRow("single user") << 0x100u << QByteArray("Single User ");
    QTest::newRow("single user and terminal")
        << 0x110u << QByteArray("Single User ,Terminal Services is installed ");
    QTest::newRow("order of the texts")
        << 0x1FFu
        << QByteArray("Microsoft BackOffice components are installed ,"
                      "Communications Server installed ,"
                      "Datacenter Server is installed ,"
                      "Embedded NT installed ,"
                      "Single User ,"
                      "Microsoft Small Business Server is installed ,"
                      "Microsoft Small Business Server is installed with the restrictive client "
                      "license in force ,"
                      "Terminal Services is installed ");
    QTest::newRow("bits without text") << 0x602u << QByteArray();
}

void tst_clsOS::suite()
{
    QFETCH(uint, mask);
    QFETCH(QByteArray, expected);
    test::FakeVersionInfo version;
    version.info.suiteMask = std::uint16_t(mask);
    QCOMPARE(clsOS(version).OS_Suite(), expected);
}

void tst_clsOS::plainProperties()
{
    test::FakeVersionInfo version; // XP SP3
    clsOS xp(version);
    QCOMPARE(xp.OS_Version(), QByteArray("5.1"));
    QCOMPARE(xp.OS_Build(), QByteArray("2600"));
    QCOMPARE(xp.OS_Additional(), QByteArray("Service Pack 3"));
    QCOMPARE(xp.OS_ServicePack(), QByteArray("Service Pack 3.0"));
    QCOMPARE(xp.OS_Suite(), QByteArray("Single User "));
    QCOMPARE(xp.OS_ProductType(), QByteArray("Professional"));

    // The 95 family keeps the version in the build's upper half; NULs leave the CSD text.
    version.setVersion(4, 10, 1, QByteArray(" A\0\0 ", 5));
    version.info.build = 0x040A08AE;
    clsOS se(version);
    QCOMPARE(se.OS_Build(), QByteArray("67766446"));
    QCOMPARE(se.OS_Additional(), QByteArray(" A "));
    QCOMPARE(se.OS_Version(), QByteArray("4.10"));
}

void tst_clsOS::servicePack_data()
{
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("0.0") << 0u << 0u << QByteArray();
    QTest::newRow("2.0") << 2u << 0u << QByteArray("Service Pack 2.0");
    QTest::newRow("0.1") << 0u << 1u << QByteArray("Service Pack 0.1");
}

void tst_clsOS::servicePack()
{
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(QByteArray, expected);
    test::FakeVersionInfo version;
    version.info.servicePackMajor = std::uint16_t(major);
    version.info.servicePackMinor = std::uint16_t(minor);
    QCOMPARE(clsOS(version).OS_ServicePack(), expected);
}

void tst_clsOS::failedQueries()
{
    test::FakeVersionInfo version;
    version.failBasic = true;
    clsOS none(version);
    QCOMPARE(none.OS_Name(), QByteArray());
    QCOMPARE(none.OS_Version(), QByteArray());
    QCOMPARE(none.OS_Build(), QByteArray());
    QCOMPARE(version.extendedCalls, 0);

    version.failBasic = false;
    version.failExtended = true;
    clsOS basicOnly(version);
    QCOMPARE(basicOnly.OS_Name(), QByteArray("Windows XP"));
    QCOMPARE(basicOnly.OS_Additional(), QByteArray("Service Pack 3"));
    QCOMPARE(basicOnly.OS_ServicePack(), QByteArray());
    QCOMPARE(basicOnly.OS_Suite(), QByteArray());
    QCOMPARE(basicOnly.OS_ProductType(), QByteArray());
}

QTEST_MAIN(tst_clsOS)
#include "tst_clsos.moc"
