/*
 * Configurable fakes for the platform services: a registry that can refuse calls, scripted OS
 * version answers, a download stub and queued dialog answers. TestEnvironment installs all of them
 * into the global Services and dialog seam. It resets app and OS state on both construction and
 * destruction, so each test starts and ends from the same blank state.
 */
#include "Fakes.h"

#include "core/AppState.h"
#include "core/Services.h"
#include "core/SharedOS.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>

namespace mlw::test
{

using namespace platform;

long FakeRegistry::openKey(Hkey parent, const QByteArray& subKey, std::uint32_t access,
                           Hkey* result)
{
    // A non-zero status is returned without reaching MemoryRegistry, so a failing call changes
    // nothing in the stored keys.
    if (failOpen)
        return failOpen;
    return MemoryRegistry::openKey(parent, subKey, access, result);
}

long FakeRegistry::createKey(Hkey parent, const QByteArray& subKey, std::uint32_t access,
                             Hkey* result)
{
    // failOpen is checked before failCreate, so it wins when both are set.
    if (failOpen)
        return failOpen;
    if (failCreate)
        return failCreate;
    return MemoryRegistry::createKey(parent, subKey, access, result);
}

long FakeRegistry::setValue(Hkey key, const QByteArray& name, std::uint32_t type,
                            const QByteArray& data)
{
    if (failSet)
        return failSet;
    return MemoryRegistry::setValue(key, name, type, data);
}

long FakeRegistry::queryValue(Hkey key, const QByteArray& name, std::uint32_t* type,
                              QByteArray* data, std::uint32_t capacity, std::uint32_t* size)
{
    if (failQuery)
        return failQuery;
    return MemoryRegistry::queryValue(key, name, type, data, capacity, size);
}

// A missing key and a missing value both give an empty result, the same as an empty string.
QByteArray FakeRegistry::stringValue(const QByteArray& keyPath, const QByteArray& name) const
{
    const Key* key = find(keyPath);
    if (!key)
        return {};
    for (const Value& v : key->values) {
        if (sameName(v.name, name)) {
            QByteArray d = v.data;
            // Only one trailing NUL is dropped, which undoes the terminator that putString adds.
            if (d.endsWith('\0'))
                d.chop(1);
            return d;
        }
    }
    return {};
}

bool FakeRegistry::hasValue(const QByteArray& keyPath, const QByteArray& name) const
{
    const Key* key = find(keyPath);
    if (!key)
        return false;
    for (const Value& v : key->values) {
        if (sameName(v.name, name))
            return true;
    }
    return false;
}

void FakeRegistry::putString(const QByteArray& keyPath, const QByteArray& name,
                             const QByteArray& text)
{
    putRaw(keyPath, name, regtype::Sz, text + '\0');
}

void FakeRegistry::putRaw(const QByteArray& keyPath, const QByteArray& name, std::uint32_t type,
                          const QByteArray& data)
{
    // An existing value with the same name is replaced in place and keeps its position. Otherwise
    // the new value goes at the end.
    Key* key = make(keyPath);
    for (Value& v : key->values) {
        if (sameName(v.name, name)) {
            v.type = type;
            v.data = data;
            return;
        }
    }
    key->values.append(Value{name, type, data});
}

FakeVersionInfo::FakeVersionInfo()
{
    info.major = 5;
    info.minor = 1;
    info.build = 2600;
    info.platformId = 2;
    info.csdVersion = "Service Pack 3";
    info.servicePackMajor = 3;
    info.servicePackMinor = 0;
    info.suiteMask = 0x100;
    info.productType = 1;
}

// Build number and service pack fields keep their earlier values.
void FakeVersionInfo::setVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t platformId,
                                 const QByteArray& csd)
{
    info.major = major;
    info.minor = minor;
    info.platformId = platformId;
    info.csdVersion = csd;
}

bool FakeVersionInfo::getVersion(OsVersionInfo& out)
{
    // Calls are counted even when they fail, so tests can check that a fallback was tried.
    ++basicCalls;
    if (failBasic)
        return false;
    // The caller's size field is saved and put back, so the copy fills every other field without
    // changing what the caller declared.
    const std::uint32_t size = out.sizeField;
    // The cast copies only the basic part of the extended record.
    out = static_cast<const OsVersionInfo&>(info);
    out.sizeField = size;
    return true;
}

bool FakeVersionInfo::getVersionEx(OsVersionInfoEx& out)
{
    ++extendedCalls;
    if (failExtended)
        return false;
    const std::uint32_t size = out.sizeField;
    out = info;
    out.sizeField = size;
    return true;
}

long FakeDownload::download(const QByteArray& url, const QString& file)
{
    urls.append(url);
    // The URL is recorded before the handler runs. With no handler every download returns status
    // 1.
    return handler ? handler(url, file) : 1;
}

void ScriptedDialogs::messageBox(const QString& text, MsgIcon icon, const QString& title)
{
    messages.append(Message{text, icon, title});
    if (onMessage)
        onMessage(messages.last());
}

QString ScriptedDialogs::inputBox(const QString& prompt, const QString&, const QString&)
{
    inputPrompts.append(prompt);
    // Answers are used up front first. An empty queue gives an empty string, which the code under
    // test sees as a cancel.
    return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
}

QString ScriptedDialogs::openFile(const QString& title, const QString&, const QString&)
{
    fileTitles.append(title);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

std::optional<quint32> ScriptedDialogs::chooseColor(const QString& title)
{
    colorTitles.append(title);
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

QAction* ScriptedDialogs::popupMenu(QMenu* menu, const QPoint&)
{
    if (menuAnswers.isEmpty())
        return nullptr;
    // The answer is used up even when no action matches.
    const QString wanted = menuAnswers.takeFirst();
    const auto actions = menu->actions();
    // Only the menu's own actions are searched, and only enabled ones. The first match is
    // triggered synchronously before it is returned.
    for (QAction* a : actions) {
        if (a->text() == wanted && a->isEnabled()) {
            a->trigger();
            return a;
        }
    }
    return nullptr;
}

TestEnvironment::TestEnvironment()
{
    // The state is reset before the services are rebuilt. Services is reset to its default first,
    // so fakes left over from an earlier test cannot stay in place.
    resetAppState();
    resetOS();
    Services& s = services();
    s = Services{};
    s.registry = &registry;
    s.version = &version;
    s.directories = &directories;
    s.singleInstance = &instance;
    s.download = &download;
    // The temporary directory is declared after the fakes and is already built when this body
    // runs.
    directories.program = m_programDir.path().toLocal8Bit();
    setDialogs(&dialogs);
}

TestEnvironment::~TestEnvironment()
{
    // The teardown undoes the constructor in reverse, clearing the dialog seam before the services
    // it may use.
    setDialogs(nullptr);
    services() = Services{};
    resetAppState();
    resetOS();
}

void TestEnvironment::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(QDir::isAbsolutePath(name) ? name : path(name));
    // A failed open is ignored silently. Truncate replaces any older contents.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TestEnvironment::readFile(const QString& name) const
{
    QFile f(QDir::isAbsolutePath(name) ? name : path(name));
    // An unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace mlw::test
