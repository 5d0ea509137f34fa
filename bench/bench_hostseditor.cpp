// Times the block list editor on a large list: opening it, loading a host list file,
// saving, and scrolling. Run by hand: QT_QPA_PLATFORM=offscreen bench_hostseditor [entries]
#include "BenchDirectories.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Services.h"
#include "hosts/BlockList.h"
#include "hosts/HostListModel.h"
#include "hosts/HostsEditor.h"
#include "hosts/frmHosts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace mlw;

namespace
{

// Answers the Load dialog with one file; everything else is cancelled.
class BenchDialogs : public IDialogs
{
public:
    // Path handed back by openFile; empty until main sets it to the generated host list.
    QString file;
    // Prints the text instead of waiting for a user, so a message never stalls a timed run.
    void messageBox(const QString& text, MsgIcon, const QString&) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    // The other dialogs return empty values, which the editor gets as a cancelled choice.
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
    QString openFile(const QString&, const QString&, const QString&) override { return file; }
    std::optional<quint32> chooseColor(const QString&) override { return std::nullopt; }
    QAction* popupMenu(QMenu*, const QPoint&) override { return nullptr; }
};

// Stops the whole run through qFatal when the file cannot be opened or is written short, so no
// timing is taken on partial input.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Unique for each i; the tracker number cycles through 97 values, e.g. i = 100 gives
// "ads100.tracker3.example.com".
QByteArray hostName(int i)
{
    return "ads" + QByteArray::number(i) + ".tracker" + QByteArray::number(i % 97) + ".example.com";
}

// Milliseconds of the fastest of `runs` runs (the machine is shared).
double best(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    // Starts huge so the first run always sets it; prepare runs outside the timed span.
    double bestMs = 1e300;
    for (int r = 0; r < runs; ++r) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        bestMs = std::min(bestMs, t.nsecsElapsed() / 1e6);
    }
    return bestMs;
}

// Shows the window's current state on the screen (layout and paint included).
void paint(QWidget& w)
{
    // Handles pending events first (show, layout), then repaint paints at once, so the time
    // includes a finished frame.
    QApplication::processEvents();
    w.repaint();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 300000;
    QTemporaryDir dir;
    BenchDialogs dialogs;
    setDialogs(&dialogs);
    bench::BenchDirectories directories;
    directories.program = dir.path().toLocal8Bit();
    services().directories = &directories;

    // CRLF lines: a comment, a blank line, localhost, then one entry per host; the import file
    // gives each host a ".txt-import" suffix, so none of its names is already in the list.
    QByteArray list = "# generated block list\r\n\r\n127.0.0.1 localhost\r\n";
    QByteArray hostList;
    for (int i = 0; i < entries; ++i) {
        list += "127.0.0.1 " + hostName(i) + "\r\n";
        hostList += hostName(i) + ".txt-import\r\n";
    }
    appState().BlockListPath = dir.filePath("mlw_hosts.dat");
    writeFile(appState().BlockListPath, list);
    dialogs.file = dir.filePath("hosts.txt");
    writeFile(dialogs.file, hostList);

    const int runs = 5;
    // Deletes the editor and lets pending events run, so each opening starts without an editor.
    auto closeEditor = [] {
        delete hostsEditor();
        QApplication::processEvents();
    };
    const double openMs = best(runs, closeEditor, [] {
        OpenHostsEditor();
        paint(*hostsEditor());
    });
    // Reading the file alone, to show how much of the opening time it takes.
    const double readMs = best(
        runs, [] {}, [] { ReadBlockList(); });
    std::printf(
        "open editor on %d entries: %.1f ms (best of %d), of which reading the file %.1f ms\n",
        entries, openMs, runs, readMs);

    const double loadMs = best(
        runs,
        [] {
            OpenHostsEditor(); // back to the file's rows
            paint(*hostsEditor());
        },
        [] {
            // Button 1, which the printed label calls loading the host list file;
            // BenchDialogs::openFile answers it with hosts.txt.
            hostsEditor()->tbEdit_ButtonClick(1);
            paint(*hostsEditor());
        });
    std::printf("load %d-line host list file (appended to %d rows): %.1f ms\n", entries, entries,
                loadMs);

    // Reopened so the save and scroll runs work on the file's rows, not on the appended ones.
    OpenHostsEditor();
    const int rows = hostsEditor()->rows()->rowCount();
    // Button 2, which the label calls saving; the size printed is the file after the last of the
    // five saves.
    const double saveMs = best(
        runs, [] {}, [] { hostsEditor()->tbEdit_ButtonClick(2); });
    std::printf("save %d rows: %.1f ms (%lld bytes)\n", rows, saveMs,
                static_cast<long long>(QFile(appState().BlockListPath).size()));

    // Scrolling: jump through the whole list in 200 steps and page down 200 times,
    // repainting each time.
    QTreeView* view = hostsEditor()->lstHosts;
    QScrollBar* bar = view->verticalScrollBar();
    paint(*hostsEditor());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 200; ++i) {
        // Widened to qint64 so maximum times i cannot overflow int; i runs 0 to 199, so the last
        // jump lands on the maximum exactly.
        bar->setValue(int(qint64(bar->maximum()) * i / 199));
        view->viewport()->repaint();
    }
    const double jumpMs = t.nsecsElapsed() / 1e6 / 200;
    // Back to the top so the 200 page-downs start from the first row; at the bottom a page step no
    // longer moves.
    bar->setValue(0);
    t.restart();
    for (int i = 0; i < 200; ++i) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view->viewport()->repaint();
    }
    const double pageMs = t.nsecsElapsed() / 1e6 / 200;
    std::printf("scroll over %d rows: %.2f ms per jump, %.2f ms per page down\n", rows, jumpMs,
                pageMs);

    // Editor deleted before the dialogs and directories it may use are unset.
    closeEditor();
    setDialogs(nullptr);
    services().directories = nullptr;
    return 0;
}
