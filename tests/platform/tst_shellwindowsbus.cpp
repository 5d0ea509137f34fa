// The method tables of the browser agents' bus protocol against the interface
// files that the objects serve as their introspection data.
#include "platform/ShellWindowsBus.h"

#include <QXmlStreamReader>
#include <QtTest>

using namespace mlw::platform::shellbus;

namespace
{

// The signatures are the type strings of a method's arguments joined in document order, with the
// argument names kept in parallel lists.
struct XmlMethod {
    QString in, out; // signatures
    QStringList inNames, outNames;
};

struct XmlInterface {
    QStringList names; // of the interfaces in the document
    QMap<QString, XmlMethod> methods;
    QStringList others; // signals, properties, methods named twice
    QString error;
};

// Walks start elements only and keeps the name of the last method seen, so each arg that follows
// is added to it; an arg before any method is skipped.
XmlInterface parse(const QString& document)
{
    XmlInterface x;
    QXmlStreamReader xml(document);
    QString method;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString element = xml.name().toString();
        const QXmlStreamAttributes a = xml.attributes();
        if (element == "interface") {
            x.names.append(a.value("name").toString());
        } else if (element == "method") {
            method = a.value("name").toString();
            // A repeated method is recorded in others and starts again with empty signatures.
            if (x.methods.contains(method))
                x.others.append("method " + method + " again");
            x.methods.insert(method, {});
        } else if (element == "arg" && !method.isEmpty()) {
            XmlMethod& m = x.methods[method];
            // Any arg whose direction is not "out" counts as an input.
            const bool out = a.value("direction") == QLatin1String("out");
            (out ? m.out : m.in) += a.value("type").toString();
            (out ? m.outNames : m.inNames).append(a.value("name").toString());
        } else if (element == "signal" || element == "property") {
            x.others.append(element + ' ' + a.value("name").toString());
        }
    }
    // The reader's error is kept so the test can print it instead of comparing half a parse.
    if (xml.hasError())
        x.error = xml.errorString();
    return x;
}

} // namespace

class tst_ShellWindowsBus : public QObject
{
    Q_OBJECT
private slots:
    void tablesMatchTheInterfaceFiles_data();
    void tablesMatchTheInterfaceFiles();
    void servedElementIsTheFilesInterface();
    void eventTableOfThePageMatches();
};

void tst_ShellWindowsBus::tablesMatchTheInterfaceFiles_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<int>("table");
    QTest::newRow("program") << QString(Interface) << 0;
    QTest::newRow("agent") << QString(AgentInterface) << 1;
}

void tst_ShellWindowsBus::tablesMatchTheInterfaceFiles()
{
    QFETCH(QString, interface);
    QFETCH(int, table);
    const std::span<const Method> methods =
        table == 0 ? std::span<const Method>(WindowMethods) : std::span<const Method>(AgentMethods);
    const XmlInterface xml = parse(introspectionDocument(interface));
    QVERIFY2(xml.error.isEmpty(), qPrintable(xml.error));
    // The document must hold exactly one interface and no signals, properties or repeated methods.
    QCOMPARE(xml.names, QStringList{interface});
    QCOMPARE(xml.others, QStringList());

    QStringList listed;
    for (const Method& m : methods) {
        listed.append(m.name);
        QVERIFY2(xml.methods.contains(m.name), m.name);
        const XmlMethod& x = xml.methods[m.name];
        QCOMPARE(x.in, QString(m.in));
        QCOMPARE(x.out, QString(m.out));
    }
    // Comparing both sorted name lists catches methods that appear only in the document as well as
    // ones that appear only in the table.
    QStringList documented = xml.methods.keys();
    documented.sort();
    listed.sort();
    QCOMPARE(documented, listed);

    // Replies carry an event's by-reference arguments in the order of the call.
    if (table == 0) {
        // Each event's first input is the cookie, and its output names must equal the last inputs
        // in the same order, e.g. inputs cookie, pDisp, Cancel with the output Cancel.
        for (const Method& e : Events) {
            const XmlMethod& x = xml.methods[e.name];
            QCOMPARE(x.inNames.first(), QString("cookie"));
            QCOMPARE(x.outNames, x.inNames.mid(x.inNames.size() - x.outNames.size()));
        }
    }
}

void tst_ShellWindowsBus::servedElementIsTheFilesInterface()
{
    for (const char* name : {Interface, AgentInterface}) {
        const QString document = introspectionDocument(QLatin1String(name));
        QVERIFY(document.startsWith("<!DOCTYPE node PUBLIC "));
        const QString element = interfaceElement(QLatin1String(name));
        QVERIFY(element.startsWith(QString("  <interface name=\"%1\">\n").arg(name)));
        QVERIFY(element.endsWith("  </interface>\n"));
        // Everything after the first "<node>\n" must be exactly the served element and the closing
        // tag, so the document wraps that element and nothing else.
        QCOMPARE(document.section("<node>\n", 1), element + "</node>\n");
    }
    // An unknown interface name yields an empty document.
    QVERIFY(introspectionDocument("org.marlowen.Other1").isEmpty());
}

// The page's table of events, "| `Name` | `v pDisp, b Cancel` | `b Cancel` |",
// says the same as the method table.
void tst_ShellWindowsBus::eventTableOfThePageMatches()
{
    QFile page(MLW_DOCS_DIR "/browser-agent-dbus.md");
    QVERIFY(page.open(QIODevice::ReadOnly | QIODevice::Text));
    // Removes the backticks and keeps the first letter of each argument, e.g. "`v pDisp, b
    // Cancel`" gives "vb".
    auto types = [](QString cell) {
        QString signature;
        cell.remove('`');
        for (const QString& arg : cell.split(',', Qt::SkipEmptyParts))
            signature += arg.trimmed().left(1);
        return signature;
    };
    QStringList rows;
    for (const QString& line : QString::fromUtf8(page.readAll()).split('\n')) {
        const QStringList cells = line.split('|');
        // A table row with pipes at both ends splits into five cells: empty, name, inputs,
        // outputs, empty.
        if (cells.size() != 5 || !cells.at(1).trimmed().startsWith('`'))
            continue;
        const QString name = cells.at(1).trimmed().remove('`');
        const Method* event = findMethod(Events, name);
        if (!event)
            continue; // another table
        rows.append(name);
        // The page leaves out the cookie, so an "i" is put in front before comparing with the
        // table's input signature.
        QCOMPARE("i" + types(cells.at(2)), QString(event->in));
        QCOMPARE(types(cells.at(3)), QString(event->out));
    }
    QStringList events;
    for (const Method& e : Events)
        events.append(e.name);
    // The page must list every event, once each, in the table's order.
    QCOMPARE(rows, events);
}

QTEST_GUILESS_MAIN(tst_ShellWindowsBus)
#include "tst_shellwindowsbus.moc"
