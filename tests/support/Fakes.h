#pragma once

#include "core/Dialogs.h"
#include "platform/Directories.h"
#include "platform/MemoryRegistry.h"
#include "platform/ProcessEnd.h"
#include "platform/SingleInstance.h"
#include "platform/UrlDownload.h"
#include "platform/VersionInfo.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace mlw::test
{

// An in-memory registry that can be told to refuse calls.
class FakeRegistry : public platform::MemoryRegistry
{
public:
    long failOpen = 0;   // status for openKey/createKey, 0 = work
    long failCreate = 0; // status for createKey only
    long failSet = 0;    // status for setValue
    long failQuery = 0;  // status for queryValue
    long openKey(platform::Hkey parent, const QByteArray& subKey, std::uint32_t access,
                 platform::Hkey* result) override;
    long createKey(platform::Hkey parent, const QByteArray& subKey, std::uint32_t access,
                   platform::Hkey* result) override;
    long setValue(platform::Hkey key, const QByteArray& name, std::uint32_t type,
                  const QByteArray& data) override;
    long queryValue(platform::Hkey key, const QByteArray& name, std::uint32_t* type,
                    QByteArray* data, std::uint32_t capacity, std::uint32_t* size) override;

    // Shorthands on full paths ("Software\\Marlowen").
    QByteArray stringValue(const QByteArray& keyPath, const QByteArray& name) const;
    bool hasValue(const QByteArray& keyPath, const QByteArray& name) const;
    void putString(const QByteArray& keyPath, const QByteArray& name, const QByteArray& text);
    void putRaw(const QByteArray& keyPath, const QByteArray& name, std::uint32_t type,
                const QByteArray& data);
};

class FakeVersionInfo : public platform::IVersionInfo
{
public:
    platform::OsVersionInfoEx info; // Windows XP Professional SP3 by default
    bool failBasic = false;
    bool failExtended = false;
    int basicCalls = 0;
    int extendedCalls = 0;
    FakeVersionInfo();
    void setVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t platformId,
                    const QByteArray& csd = {});
    bool getVersion(platform::OsVersionInfo& out) override;
    bool getVersionEx(platform::OsVersionInfoEx& out) override;
};

class FakeDirectories : public platform::IDirectories
{
public:
    QByteArray program;
    QByteArray executable; // empty: the program directory
    QByteArray name = "marlowen";
    QByteArray windows;
    QByteArray system;
    QByteArray programDirectory() override { return program; }
    QByteArray executableDirectory() override
    {
        return executable.isEmpty() ? program : executable;
    }
    QByteArray exeName() override { return name; }
    QByteArray exeSuffix() override { return {}; }
    QByteArray windowsDirectory() override { return windows; }
    QByteArray systemDirectory() override { return system; }
};

class FakeSingleInstance : public platform::ISingleInstance
{
public:
    bool alone = true;
    bool acquire() override { return alone; }
};

class FakeDownload : public platform::IUrlDownload
{
public:
    // Called for each download; returns the status. Default: fails.
    std::function<long(const QByteArray& url, const QString& file)> handler;
    QList<QByteArray> urls;
    long download(const QByteArray& url, const QString& file) override;
};

// Thrown by FakeProcessEnd: the program's ending is watched to its end, not carried out.
struct ProcessEnded {
    int code;
};

class FakeProcessEnd : public platform::IProcessEnd
{
public:
    int ends = 0;
    // Called first when set (a child process may end here for real).
    std::function<void(int code)> onEnd;
    [[noreturn]] void end(int code) override;
};

// Records every dialog and answers from scripted queues.
class ScriptedDialogs : public IDialogs
{
public:
    struct Message {
        QString text;
        MsgIcon icon;
        QString title;
    };
    QList<Message> messages;
    QStringList inputAnswers;
    QStringList fileAnswers;
    QList<std::optional<quint32>> colorAnswers;
    // Text of the action to choose in the next popup menu (empty: none).
    QStringList menuAnswers;
    QStringList inputPrompts;
    QStringList fileTitles;
    QStringList colorTitles;
    // Called when a message box is shown (e.g. to look at state in the middle).
    std::function<void(const Message&)> onMessage;

    void messageBox(const QString& text, MsgIcon icon, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    QString openFile(const QString& title, const QString& filter,
                     const QString& directory) override;
    std::optional<quint32> chooseColor(const QString& title) override;
    QAction* popupMenu(QMenu* menu, const QPoint& globalPos) override;
};

// The platform services of a test: fakes in Services, a fresh AppState and hooks,
// a scripted dialog seam, and a temporary program directory. Restores all on exit.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString programDir() const { return m_programDir.path(); }
    QString path(const QString& name) const { return m_programDir.filePath(name); }
    // Writes a file in the program directory (or at an absolute path).
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

    FakeRegistry registry;
    FakeVersionInfo version;
    FakeDirectories directories;
    FakeSingleInstance instance;
    FakeDownload download;
    FakeProcessEnd processEnd;
    ScriptedDialogs dialogs;

private:
    QTemporaryDir m_programDir;
};

} // namespace mlw::test
