// quenvo: the desktop program. Shows the meter's readings live, logs them and
// saves the log. With --demo it reads the built-in virtual meter instead of
// looking for the receiver.
#include "core/journal.h"
#include "core/metersession.h"
#include "core/sharedstate.h"
#include "platform/qtserialcontrol.h"
#include "platform/receiverlookup.h"
#include "platform/runtimedir.h"
#include "platform/virtualmeter.h"
#include "ui/chartmenu.h"
#include "ui/dataform.h"
#include "ui/dialogs.h"
#include "ui/graphform.h"
#include "ui/graphprint.h"
#include "ui/journalrecovery.h"
#include "ui/mainform.h"
#include "ui/shutdownrequests.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>

#include <cstdio>
#include <memory>

namespace {

void describeProgram(QCoreApplication &app)
{
    app.setApplicationName(QStringLiteral("Quenvo"));
    app.setApplicationVersion(QStringLiteral(QUENVO_VERSION));
}

struct Options
{
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Read the built-in virtual meter instead of the receiver.")};
};

void setUp(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(
        QStringLiteral("Shows, logs and saves the readings of the multimeter. The meter's receiver is "
                       "looked up among the serial ports at start-up; otherwise choose its port and "
                       "press CONNECT."));
    parser.addOption(options.demo);
    parser.addHelpOption();
    parser.addVersionOption();
}

// --help and --version answer without a display: they are handled before the
// window system is touched.
void answerInformationRequests(int &argc, char **argv)
{
    QCoreApplication probe(argc, argv);
    describeProgram(probe);
    QCommandLineParser parser;
    const Options options;
    setUp(parser, options);
    if (!parser.parse(QCoreApplication::arguments()))
        return; // reported once the application is up
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
}

// The journal (core/journal.h): every stored reading, kept on disk until the
// log leaves the store the way the user chose. A fault is told once, in the
// window and on standard error; reception goes on without the journal.
void tellJournalFault(Dialogs &dialogs, QWidget &window, const QString &reason)
{
    std::fprintf(stderr, "quenvo: the journal is not kept: %s\n", qPrintable(reason));
    QMetaObject::invokeMethod(
        &window,
        [&dialogs, &window, reason] {
            QString why = reason;
            if (!why.isEmpty())
                why[0] = why[0].toUpper();
            dialogs.tell(&window, QStringLiteral("Readings are not kept in the journal."),
                         QStringLiteral("%1. Reception goes on; save the log before closing Quenvo. The "
                                        "journal is tried again at the next start.")
                             .arg(why));
        },
        Qt::QueuedConnection);
}

void noteJournalKept(const journal::Journal &journal)
{
    if (journal.readingsKept() > 0)
        std::fprintf(stderr, "quenvo: %lld readings not saved are kept in %s; the next start offers them.\n",
                     static_cast<long long>(journal.readingsKept()), qPrintable(journal.path()));
}

} // namespace

int main(int argc, char **argv)
{
    answerInformationRequests(argc, argv);

    runtimedir::provide();
    QApplication app(argc, argv);
    // No display name of its own: Qt would append it to every window title,
    // and the save dialog's title is "Save" alone.
    describeProgram(app);
    QGuiApplication::setDesktopFileName(QStringLiteral("quenvo")); // the installed quenvo.desktop

    QCommandLineParser parser;
    const Options options;
    setUp(parser, options);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "quenvo: unexpected argument '%s'\nTry 'quenvo --help' for the options.\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 1;
    }

    QtDialogs dialogs;
    const QString journalFolder = journal::defaultFolder();
    journalrecovery::offerAll(dialogs, journalFolder);

    SharedState state;
    QtSerialControl port;
    GraphWindowHost graph(state);
    MeterSession session(&port, state, graph, MainForm::sessionOptions());
    journal::Journal journal(journalFolder, QDateTime::currentDateTime(), QCoreApplication::applicationPid());
    QObject::connect(&session, &MeterSession::readingStored, &journal, &journal::Journal::take);
    QObject::connect(&session, &MeterSession::storeEmptied, &journal, &journal::Journal::restart);

    std::unique_ptr<VirtualMeter> meter;
    std::function<QString()> findReceiver = [] {
        return receiverlookup::findReceiverPort(receiverlookup::kSysfsRoot, receiverlookup::kDevRoot);
    };
    const auto listPorts = [] { return receiverlookup::describeSerialPorts(receiverlookup::kSysfsRoot); };
    if (parser.isSet(options.demo)) {
        meter = std::make_unique<VirtualMeter>();
        if (!meter->start()) {
            std::fprintf(stderr, "quenvo: the virtual meter could not start: %s\n",
                         qPrintable(meter->errorString()));
            return 1;
        }
        findReceiver = [portName = meter->portName()] { return portName; };
    }

    ChartMenu chartMenu(session, dialogs); // the charts' menu and the statistics
    MainForm window(session, dialogs, graph, findReceiver, listPorts);
    chartMenu.setMainWindow(&window);
    graph.attach(session.trendView());
    ShutdownRequests shutdownRequests(window);
    shutdownRequests.setBeforeAbruptEnd([&journal] { noteJournalKept(journal); });
    if (!journal.failure().isEmpty())
        tellJournalFault(dialogs, window, journal.failure());
    QObject::connect(&journal, &journal::Journal::failed, &window, [&](const QString &, const QString &) {
        tellJournalFault(dialogs, window, journal.failure());
    });
    graph.setPrintHandler(
        [&state, &dialogs](GraphForm &form) { graphprint::printFromWindow(form, state, dialogs); });
    window.show();
    const int status = app.exec();
    noteJournalKept(journal);
    return status;
}
