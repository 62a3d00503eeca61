// quenvo-log: logs the meter's readings without a window.
//
// Test seam, not documented in --help: when QUENVO_LOG_CLOCK holds an ISO 8601
// date and time ("2024-05-17T14:03:09"), every date and time written is that
// moment, so that a test can compare the files byte for byte.
#include "app/quenvo-log/consoleout.h"
#include "app/quenvo-log/headlesslogger.h"
#include "app/quenvo-log/influxoutput.h"
#include "app/quenvo-log/reportwriter.h"
#include "app/quenvo-log/runstatistics.h"
#include "core/filenames.h"
#include "core/journal.h"
#include "core/lineprotocol.h"
#include "platform/runtimedir.h"
#include "platform/signalnotifier.h"
#include "platform/timetexts.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What parseCommandLine hands to main: the logger's options, the report options, and the
// statistics wanted. When exitNow holds a value, main returns that status at once and starts
// nothing.
struct Parsed
{
    LoggerOptions options;
    ReportWriter::Options reports;
    bool stats = false;         // --stats: the table on the standard error
    QString statsJson;          // --stats-json FILE
    std::optional<int> exitNow; // set when the command line ends the run (usage error)
};

// Every usage problem goes out the same way: the program's name, the message, and a pointer to
// --help. It is written in the local 8-bit encoding on the unbuffered standard error.
void usageError(QFile &err, const QString &message)
{
    err.write(QStringLiteral("quenvo-log: %1\nTry 'quenvo-log --help' for the options.\n")
                  .arg(message)
                  .toLocal8Bit());
}

// The options of a --config file as command-line arguments: one option a
// line, "name = value" or "name" alone for a flag, the name without its
// dashes; blank lines and lines starting with '#' are left out. A value is
// taken as it stands between the blanks around it (spaces kept, no quoting).
// Empty with `problem` set when the file cannot be read or has a line that
// is no option.
QStringList configArguments(const QString &file, const QList<QCommandLineOption> &known, QString &problem)
{
    // Not open when the path is no regular file, so that a folder gets its own reason in the
    // message.
    QFile config(file);
    if (!QFileInfo(file).isFile() || !config.open(QIODevice::ReadOnly)) {
        problem =
            QStringLiteral("--config: cannot read %1: %2")
                .arg(file, QFileInfo(file).isDir() ? QStringLiteral("it is a folder") : config.errorString());
        return {};
    }
    QStringList arguments;
    int lineNumber = 0;
    // Every line of the file is counted, blank and comment lines too, so the line number in a
    // message is the one an editor shows. trimmed() also removes the CR of a CR LF line end.
    for (const QByteArray &raw : config.readAll().split('\n')) {
        ++lineNumber;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The text before the first '=' is the name and the rest is the value. So "tag = site=lab"
        // gives the name "tag" and the value "site=lab".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = (equals < 0 ? line : line.left(equals)).trimmed();
        // Only a name longer than one letter can match. A one-letter name such as "p" is never
        // taken as an option here, even if it is some option's short name.
        const auto option = std::find_if(known.begin(), known.end(), [&](const QCommandLineOption &o) {
            return o.names().contains(name) && name.size() > 1;
        });
        const QString where = QStringLiteral("--config %1, line %2").arg(file).arg(lineNumber);
        // A config file may not name another config file. That keeps the expansion to a single
        // level.
        if (option == known.end() || name == QLatin1StringView("config")) {
            problem = QStringLiteral("%1: '%2' is no option of quenvo-log").arg(where, name);
            return {};
        }
        const bool takesValue = !option->valueName().isEmpty();
        // A line with '=' must name an option that takes a value, and a line without one must name
        // a flag. For example, "append = yes" is refused, and so is "csv" alone.
        if (takesValue != (equals >= 0)) {
            problem = takesValue ? QStringLiteral("%1: '%2' needs a value: %2 = ...").arg(where, name)
                                 : QStringLiteral("%1: '%2' takes no value").arg(where, name);
            return {};
        }
        // Each line becomes one long option as it would be typed. "csv = out.csv" becomes
        // "--csv=out.csv", and "append" becomes "--append".
        arguments << (takesValue ? QStringLiteral("--%1=%2").arg(name, line.mid(equals + 1).trimmed())
                                 : QStringLiteral("--") + name);
    }
    return arguments;
}

// Parses the arguments, checks every option and how they combine, and fills a Parsed. The first
// problem found is reported and ends the parse. configRead is true only on the second pass, after
// a --config file's options have been put in, so the file is read once.
Parsed parseCommandLine(const QStringList &arguments, QFile &err, bool configRead = false)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Logs the readings of the meter: one text-log record line per reading on the standard "
        "output, optionally also as a text log, a comma-separated log and a raw capture.\n"
        "Without a source option the meter's receiver is looked up among the serial ports.\n"
        "Output files: each must be a regular file (a symbolic link is followed to one) and "
        "no two may be the same file. A file that already holds something is refused unless "
        "--append continues it (no second heading or title; the numbering goes on after its "
        "last record) or --force replaces it.\n"
        "The standard output never holds the logging up: lines a reader does not take in time "
        "are dropped, and how many is said at the end on the standard error; a standard output "
        "that goes away or fails stops the console lines only. The files get every reading.\n"
        "An output that fails (a full disk) is named with the reason and ends on its last whole "
        "line; the others go on, and the run ends with status 1 naming what is incomplete.\n"
        "Time-series output: --influx sends every reading as a line of the InfluxDB line protocol "
        "(measurement, tags port, function, unit and those of --tag; fields value, text, number, "
        "over_range; the time in nanoseconds) to a server's write address, such as "
        "http://127.0.0.1:8086/write?db=lab (InfluxDB 1.x) or http://127.0.0.1:8428/write?db=lab "
        "(VictoriaMetrics). Each line waits in a spool file until the server has taken it: an outage "
        "or a restart loses nothing, and the next run with the same address and source sends what "
        "was left. Lines the server refuses are kept beside the spool in a .rejected file.\n"
        "Exit status: 0 success, 1 a runtime failure, 2 a usage error, a refused output file "
        "or no receiver."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Read the serial device <DEVICE>."),
                                  QStringLiteral("DEVICE"));
    const QCommandLineOption replay(
        QStringLiteral("replay"), QStringLiteral("Read a raw capture <FILE> of consecutive 14-byte frames."),
        QStringLiteral("FILE"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Read a simulated meter."));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Write a comma-separated log to <FILE>."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Write a text log to <FILE>."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Stop after <N> readings."),
                                   QStringLiteral("N"));
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("Stop after <SECONDS>."),
                                      QStringLiteral("SECONDS"));
    const QCommandLineOption capture(QStringLiteral("capture"),
                                     QStringLiteral("Write the bytes of every frame logged to <FILE>, "
                                                    "for --replay."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption append(QStringLiteral("append"),
                                    QStringLiteral("Continue output files that already hold a log: no second "
                                                   "heading or title, numbering after the last record."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace output files that already hold something."));
    const QCommandLineOption dataReport(
        QStringLiteral("data-report"),
        QStringLiteral("Write the data report of every reading (as the desktop prints it) to <FILE>, a PDF."),
        QStringLiteral("FILE"));
    const QCommandLineOption graphReport(
        QStringLiteral("graph-report"),
        QStringLiteral(
            "Write the graph report of the newest chart page at the end of the run to <FILE>, a PDF."),
        QStringLiteral("FILE"));
    const QCommandLineOption scale(
        QStringLiteral("scale"),
        QStringLiteral("Full scale <S> of the graph report: 4000, 2000, 1000, 400, 200, 100, 40, 20 or 10 "
                       "(default 400)."),
        QStringLiteral("S"));
    const QCommandLineOption stats(
        QStringLiteral("stats"),
        QStringLiteral(
            "Print the statistics of the run per function and unit (count, mean, standard deviation, "
            "extremes with their reading numbers, peak-to-peak, over-range readings, time span, "
            "readings a minute) on the standard error when it ends, and whenever the process "
            "receives SIGUSR1."));
    const QCommandLineOption statsJson(
        QStringLiteral("stats-json"),
        QStringLiteral("Write the statistics of the run to <FILE> as JSON when it ends: one object per "
                       "function and unit."),
        QStringLiteral("FILE"));
    const QCommandLineOption influx(
        QStringLiteral("influx"),
        QStringLiteral("Send every reading to the time-series server whose write address is <URL> "
                       "(precision=ns is added unless the address names it)."),
        QStringLiteral("URL"));
    const QCommandLineOption tokenFile(
        QStringLiteral("influx-token-file"),
        QStringLiteral("Send the token on the first line of <FILE> with every request (InfluxDB 2.x: "
                       "Authorization: Token)."),
        QStringLiteral("FILE"));
    const QCommandLineOption measurement(
        QStringLiteral("measurement"), QStringLiteral("Name the lines' measurement <NAME> (default quenvo)."),
        QStringLiteral("NAME"));
    const QCommandLineOption tag(QStringLiteral("tag"),
                                 QStringLiteral("Add the tag <KEY=VALUE> to every line; may be given more "
                                                "than once."),
                                 QStringLiteral("KEY=VALUE"));
    const QCommandLineOption lineProtocol(
        QStringLiteral("line-protocol"),
        QStringLiteral("Print the lines of the line protocol on the standard output in place of the "
                       "record lines (for a collector that reads a program's output)."));
    const QCommandLineOption spool(QStringLiteral("spool"),
                                   QStringLiteral("Keep the lines waiting for the server in <DIR> (default "
                                                  "$XDG_STATE_HOME/quenvo/spool, else "
                                                  "~/.local/state/quenvo/spool)."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Read options from <FILE>, one a line: 'name = value', or 'name' for a flag, "
                       "the long option's name without dashes; '#' starts a comment line."),
        QStringLiteral("FILE"));
    const QList<QCommandLineOption> known = {
        port,      replay,      demo,       csv,          text,  count, duration,  capture,
        append,    force,       dataReport, graphReport,  scale, stats, statsJson, influx,
        tokenFile, measurement, tag,        lineProtocol, spool, config};
    parser.addOptions(known);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    Parsed parsed;
    // Unknown options and missing values are caught here by QCommandLineParser itself, before any
    // check of our own.
    if (!parser.parse(arguments)) {
        usageError(err, parser.errorText());
        parsed.exitNow = HeadlessLogger::UsageError;
        return parsed;
    }
    // showHelp and showVersion print their text and end the process. Neither returns here.
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();

    // The file's options go right after the program name, and the whole list is parsed again. The
    // --config option itself stays in the list, but configRead keeps it from being read a second
    // time. An option given both in the file and on the command line counts twice, so the
    // once-only check below refuses it.
    if (parser.isSet(config) && !configRead) {
        QString problem;
        const QStringList fromFile = configArguments(parser.value(config), known, problem);
        if (!problem.isEmpty()) {
            usageError(err, problem);
            parsed.exitNow = HeadlessLogger::UsageError;
            return parsed;
        }
        // The file's options come first, as if given before the command line's.
        return parseCommandLine(arguments.mid(0, 1) + fromFile + arguments.mid(1), err, true);
    }

    LoggerOptions &options = parsed.options;
    // Reports the message and returns parsed with the usage-error status set. Every check below
    // uses it to end the parse on its first problem.
    auto reject = [&](const QString &message) {
        usageError(err, message);
        parsed.exitNow = HeadlessLogger::UsageError;
        return parsed;
    };
    if (!parser.positionalArguments().isEmpty())
        return reject(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));
    // Each option once: a second --csv must not silently win over the first.
    const QStringList given = parser.optionNames();
    for (const QString &name : given) {
        if (given.count(name) > 1 && name != QLatin1StringView("tag"))
            return reject(QStringLiteral("%1%2 is given more than once; give each option once")
                              .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
    }
    // A value given as an empty text, such as "--csv=", makes isSet true with an empty value. It
    // is refused here so that it is never taken to mean "no file".
    for (const QCommandLineOption *named : {&port, &replay, &csv, &text, &capture, &dataReport, &graphReport,
                                            &statsJson, &influx, &tokenFile, &spool, &config}) {
        if (parser.isSet(*named) && parser.value(*named).isEmpty())
            return reject(QStringLiteral("--%1 needs a %2, not an empty text")
                              .arg(named->names().constFirst(),
                                   named == &port ? QStringLiteral("device") : QStringLiteral("file name")));
    }
    // --port is checked for its name only. The device itself is opened later.
    if (parser.isSet(port)) {
        struct stat info = {};
        const QByteArray device = filenames::encode(parser.value(port));
        // A port name is refused when filenames::encode gives other bytes for it than
        // QFile::encodeName does.
        if (device != QFile::encodeName(parser.value(port)))
            return reject(QStringLiteral("--port: the serial port is opened by a name in UTF-8; give a link "
                                         "to the device whose name is UTF-8"));
        // The stat call is made only to catch ENAMETOOLONG. A stat that fails for any other
        // reason, such as a missing device, is not refused here.
        if (::stat(device.constData(), &info) != 0 && errno == ENAMETOOLONG)
            return reject(
                QStringLiteral("--port: the device name of %1 characters (%2...) is too long for "
                               "a device: %3")
                    .arg(parser.value(port).size())
                    .arg(parser.value(port).left(32), QString::fromLocal8Bit(std::strerror(errno))));
    }
    // At most one source may be given. With none, options.source keeps its default value.
    if (int(parser.isSet(port)) + int(parser.isSet(replay)) + int(parser.isSet(demo)) > 1)
        return reject(QStringLiteral("choose one source: --port, --replay or --demo"));
    // --append and --force say opposite things about a file that already exists, so they cannot be
    // given together. With neither, options.existing keeps its default.
    if (parser.isSet(append) && parser.isSet(force))
        return reject(
            QStringLiteral("choose one of --append (continue the files) and --force (replace them)"));
    if (parser.isSet(append))
        options.existing = logoutputs::Existing::Append;
    else if (parser.isSet(force))
        options.existing = logoutputs::Existing::Replace;

    if (parser.isSet(port)) {
        options.source = LoggerOptions::Source::Port;
        options.port = parser.value(port);
    } else if (parser.isSet(replay)) {
        options.source = LoggerOptions::Source::Replay;
        options.replayFile = parser.value(replay);
    } else if (parser.isSet(demo)) {
        options.source = LoggerOptions::Source::Demo;
    }
    // parser.value() of an option that was not given is empty. An empty path is how "no such
    // output" is passed on.
    options.csvFile = parser.value(csv);
    options.textFile = parser.value(text);
    options.captureFile = parser.value(capture);
    parsed.reports.dataReport = parser.value(dataReport);
    parsed.reports.graphReport = parser.value(graphReport);
    parsed.stats = parser.isSet(stats);
    parsed.statsJson = parser.value(statsJson);
    // The scale must be a whole number that ReportWriter lists. For example, "400" is accepted,
    // while "300" or "4e2" is refused.
    if (parser.isSet(scale)) {
        bool ok = false;
        const int s = parser.value(scale).toInt(&ok);
        if (!ok || !ReportWriter::isListedScale(s))
            return reject(QStringLiteral("--scale needs one of 4000, 2000, 1000, 400, 200, 100, 40, 20, 10, "
                                         "not '%1'")
                              .arg(parser.value(scale)));
        parsed.reports.scale = s;
    }
    // Every output in a file of its own, and none the capture being replayed
    // (a report replaces its file at the end of the run).
    using logoutputs::Format;
    // The path and option name are what sameFileConflict compares; its code leaves the format
    // unused, so the reports and the JSON file are entered with any format. Outputs with an empty
    // path are skipped. The replay file is compared only when one was given.
    const QString conflict = logoutputs::sameFileConflict(
        {{QStringLiteral("--csv"), options.csvFile, Format::Csv},
         {QStringLiteral("--text"), options.textFile, Format::Text},
         {QStringLiteral("--capture"), options.captureFile, Format::Capture},
         {QStringLiteral("--data-report"), parsed.reports.dataReport, Format::Capture},
         {QStringLiteral("--graph-report"), parsed.reports.graphReport, Format::Capture},
         {QStringLiteral("--stats-json"), parsed.statsJson, Format::Capture}},
        options.replayFile);
    if (!conflict.isEmpty())
        return reject(conflict);

    LoggerOptions::Lines &lines = options.lines;
    // With --line-protocol, the standard output carries line-protocol lines instead of record
    // lines.
    lines.console = parser.isSet(lineProtocol);
    // The address is checked before anything else about --influx. The spool folder is set only
    // here, so --spool means something only together with --influx.
    if (parser.isSet(influx)) {
        if (const QString problem = InfluxOutput::urlProblem(parser.value(influx)); !problem.isEmpty())
            return reject(problem);
        lines.influx.url = parser.value(influx);
        lines.influx.spoolFolder =
            parser.isSet(spool) ? parser.value(spool) : journal::defaultFolder() + QStringLiteral("/spool");
    }
    // The token file and the spool folder only matter for sending to a server, so each is refused
    // without --influx.
    for (const QCommandLineOption *needsInflux : {&tokenFile, &spool}) {
        if (parser.isSet(*needsInflux) && !parser.isSet(influx))
            return reject(QStringLiteral("--%1 goes with --influx").arg(needsInflux->names().constFirst()));
    }
    // A measurement name and tags shape the line-protocol lines. They need --influx or
    // --line-protocol, because either one produces those lines.
    for (const QCommandLineOption *needsLines : {&measurement, &tag}) {
        if (parser.isSet(*needsLines) && !parser.isSet(influx) && !lines.console)
            return reject(QStringLiteral("--%1 goes with --influx or --line-protocol")
                              .arg(needsLines->names().constFirst()));
    }
    // The token file is checked for being a regular file first. The message then names the open
    // error for a file that exists, such as a folder or an unreadable file, and "no such file"
    // otherwise.
    if (parser.isSet(tokenFile)) {
        QFile file(parser.value(tokenFile));
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
            return reject(QStringLiteral("--influx-token-file: cannot read %1: %2")
                              .arg(file.fileName(), QFileInfo(file).exists()
                                                        ? file.errorString()
                                                        : QStringLiteral("no such file")));
        // Only a bounded first line is read. trimmed() removes its line end and blanks, so a token
        // file that ends in a newline still works.
        lines.influx.token = file.readLine(4096).trimmed();
        if (lines.influx.token.isEmpty())
            return reject(QStringLiteral("--influx-token-file: %1 holds no token on its first line")
                              .arg(file.fileName()));
    }
    // A measurement name may not be empty. It also may not hold a line end or a backslash, or
    // start with '#' or '_'. Anything else is kept as given.
    if (parser.isSet(measurement)) {
        const QString name = parser.value(measurement);
        if (name.isEmpty() || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\\')) ||
            name.startsWith(QLatin1Char('#')) || name.startsWith(QLatin1Char('_')))
            return reject(QStringLiteral("--measurement needs a name without line ends or backslashes, not "
                                         "starting with '#' or '_', not '%1'")
                              .arg(name));
        lines.measurement = name;
    }
    // Each --tag is split at its first '=', so the value may hold more '=' signs.
    // lineprotocol::tagProblem is checked first. Only when it finds nothing is a repeated key
    // looked for. Tags keep the order in which they were given.
    for (const QString &given : parser.values(tag)) {
        const qsizetype equals = given.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? given : given.left(equals);
        const QString value = equals < 0 ? QString() : given.mid(equals + 1);
        QString problem =
            equals < 0 ? QStringLiteral("it needs KEY=VALUE") : lineprotocol::tagProblem(key, value);
        for (const auto &earlier : std::as_const(lines.tags))
            if (problem.isEmpty() && earlier.first == key)
                problem = QStringLiteral("the tag '%1' is given twice").arg(key);
        if (!problem.isEmpty())
            return reject(QStringLiteral("--tag '%1': %2").arg(given, problem));
        lines.tags.append({key, value});
    }

    // --count takes a whole number of at least 1. So "0", "-3" and "1e3" are refused.
    if (parser.isSet(count)) {
        bool ok = false;
        options.count = parser.value(count).toLongLong(&ok);
        if (!ok || options.count < 1)
            return reject(QStringLiteral("--count needs a whole number of readings above 0, not '%1'")
                              .arg(parser.value(count)));
    }
    // --duration accepts fractions. It must be finite, above 0 and at most 10^9 seconds, so the
    // result in milliseconds fits easily in 64 bits.
    if (parser.isSet(duration)) {
        bool ok = false;
        const double seconds = parser.value(duration).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e9)
            return reject(QStringLiteral("--duration needs a number of seconds above 0, not '%1'")
                              .arg(parser.value(duration)));
        // The duration is rounded to milliseconds, but is never below 1. For example, 1.5 s gives
        // 1500 ms, and 0.0004 s rounds to 0 and becomes 1 ms.
        options.durationMs = std::max<qint64>(1, std::llround(seconds * 1000.0));
    }
    return parsed;
}

// When QUENVO_LOG_CLOCK is unset or empty, the real clock stays in use. A text that does not parse
// as an ISO date and time is ignored without a message.
void applyTestClock()
{
    const QString fixed = qEnvironmentVariable("QUENVO_LOG_CLOCK");
    if (fixed.isEmpty())
        return;
    const QDateTime when = QDateTime::fromString(fixed, Qt::ISODate);
    if (when.isValid())
        TimeTexts::setClock([when] { return when; });
}

} // namespace

// The order is fixed. Descriptors and SIGPIPE come first, then the kind of application, then
// parsing. Then the reports and statistics are checked. Only after that does the logger start, and
// the event loop runs until the finished handler calls exit.
int main(int argc, char **argv)
{
    // Descriptors 0 to 2 closed by the caller are opened onto /dev/null
    // first, so that no file opened later (Qt's own event descriptor, a log)
    // takes their numbers and gets the console lines.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // F_GETFD fails with EBADF only for a closed descriptor. An open descriptor is left as it
        // is.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // Descriptors below fd are already open by now, so open() normally returns fd itself.
            // The dup2 handles any other number. The standard input gets a read-only descriptor
            // and the outputs write-only ones.
            const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
    // A reader that goes away (a closed pipe) ends the console lines, not
    // the logger: writes then fail with EPIPE, which ConsoleOut reports.
    std::signal(SIGPIPE, SIG_IGN);

    // The reports are drawn with Qt's painter, which needs a platform: the
    // offscreen one unless another is chosen, so no display is needed. Runs
    // without a report stay a plain console program.
    bool reportsAsked = false;
    // The raw argv is scanned before any application object exists, because the kind of
    // application must be chosen first. starts_with also matches the "--data-report=FILE" form.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        reportsAsked =
            reportsAsked || argument.starts_with("--data-report") || argument.starts_with("--graph-report");
    }
    std::unique_ptr<QCoreApplication> application;
    if (reportsAsked) {
        // The offscreen platform is used only when the user has not chosen one in QT_QPA_PLATFORM.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        runtimedir::provide();
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("quenvo-log"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENVO_VERSION));

    // An unbuffered standard error makes each message appear at once, in the order it was written.
    QFile err;
    err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);

    // The arguments as given, byte for byte: a file name that is not UTF-8
    // names that very file (QCoreApplication::arguments() would replace its
    // bytes). argv holds what Qt left of them.
    QStringList arguments;
    // argv[0] is kept too, because QCommandLineParser expects the program name first.
    for (int i = 0; i < argc; ++i)
        arguments << filenames::decode(QByteArray(argv[i]));
    // This runs before any output file is opened, so a usage error leaves every file untouched.
    const Parsed parsed = parseCommandLine(arguments, err);
    if (parsed.exitNow)
        return *parsed.exitNow;
    // Installed after parsing, so the fixed moment applies to everything the run writes.
    applyTestClock();

    // Both reports are checked before the first reading: a report that
    // cannot be written is known at once, not after the whole run.
    ReportWriter reports(parsed.reports);
    // A report that ReportWriter refuses ends the run with status 2. Any other failure to start
    // ends it with status 1.
    if (!reports.start()) {
        err.write(QStringLiteral("quenvo-log: %1\n").arg(reports.error()).toLocal8Bit());
        return reports.refused() ? HeadlessLogger::UsageError : HeadlessLogger::RuntimeFailure;
    }

    const bool statsWanted = parsed.stats || !parsed.statsJson.isEmpty();
    RunStatistics statistics(parsed.statsJson);
    // A --stats-json file that fails this check counts as a usage error, status 2.
    if (!statistics.check()) {
        err.write(QStringLiteral("quenvo-log: %1\n").arg(statistics.error()).toLocal8Bit());
        return HeadlessLogger::UsageError;
    }

    // A hang-up (the terminal or the session closed) ends the run as a stop
    // request does: files complete, reports written. SIGUSR1 asks for the
    // statistics so far; without --stats it keeps its usual effect.
    const std::unique_ptr<SignalNotifier> stopSignals =
        parsed.stats
            ? std::make_unique<SignalNotifier>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP, SIGUSR1})
            : std::make_unique<SignalNotifier>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP});
    ConsoleOut out(STDOUT_FILENO);
    HeadlessLogger logger(parsed.options, out, err);
    // SIGUSR1 reaches this handler only when --stats registered it. It prints the table so far and
    // the run goes on. Every other signal asks the logger to stop.
    QObject::connect(stopSignals.get(), &SignalNotifier::raised, &logger, [&](int signalNumber) {
        if (signalNumber == SIGUSR1)
            statistics.printTable(err);
        else
            logger.stop();
    });
    // The statistics use the real time of each reading, even when QUENVO_LOG_CLOCK fixes the time
    // that is written.
    if (statsWanted)
        QObject::connect(&logger, &HeadlessLogger::readingLogged, &logger,
                         [&statistics](const MeasurementRecord &record, const MeterFrame &) {
                             statistics.add(record, QDateTime::currentMSecsSinceEpoch());
                         });
    // The reports follow the run: every reading logged, then the end of the
    // run, however it ends once the link was up. A report that fails is named
    // at once and the logs go on; the run then ends with status 1.
    bool linkUp = false;
    // A reading number is never 0 here. Only the first failure is recorded, so later readings
    // neither repeat the message nor move this number.
    std::int64_t reportFailedAt = 0; // the reading the data report failed at; 0 while it takes them
    logger.setOtherOutputs(reports.wanted());
    // armed marks the link as up even before the first reading, so the reports are still written
    // when the run ends without a reading.
    QObject::connect(&logger, &HeadlessLogger::armed, &logger, [&linkUp] { linkUp = true; });
    QObject::connect(&logger, &HeadlessLogger::readingLogged, &logger,
                     [&](const MeasurementRecord &record, const MeterFrame &) {
                         linkUp = true;
                         // Each reading goes to the reports. On the first failure, its number is
                         // kept, the reason is said once, and setOtherOutputs is told again, with
                         // only the graph report left to count.
                         if (!reports.add(record) && reportFailedAt == 0) {
                             reportFailedAt = record.number;
                             err.write(QStringLiteral("quenvo-log: %1. The data report is not written; the "
                                                      "other outputs go on.\n")
                                           .arg(reports.error())
                                           .toLocal8Bit());
                             logger.setOtherOutputs(!parsed.reports.graphReport.isEmpty());
                         }
                     });
    // The handler is queued, so it runs inside app.exec() even when finished is emitted before the
    // loop starts. QCoreApplication::exit has no effect while no event loop runs.
    QObject::connect(
        &logger, &HeadlessLogger::finished, &app,
        [&](int status) {
            // The reports are written only for a run that ended well, or that failed after the
            // link was up. A usage error, or a failure before the first contact, leaves them
            // unwritten.
            const bool ranToEnd =
                status == HeadlessLogger::Success || (status == HeadlessLogger::RuntimeFailure && linkUp);
            // When finish() fails with the same text the data report already gave, nothing more is
            // printed. The incomplete line below covers that case.
            const QString dataFailure = reportFailedAt > 0 ? reports.error() : QString();
            if (reports.wanted() && ranToEnd && !reports.finish() && reports.error() != dataFailure) {
                err.write(QStringLiteral("quenvo-log: %1\n").arg(reports.error()).toLocal8Bit());
                status = HeadlessLogger::RuntimeFailure;
            }
            // A data report that failed during the run always ends it with status 1. The message
            // names the reading from which the report was lost.
            if (reportFailedAt > 0) {
                err.write(
                    QStringLiteral("quenvo-log: incomplete: --data-report %1 from reading %2 on (it was "
                                   "not written; an earlier file of that name is kept).\n")
                        .arg(parsed.reports.dataReport)
                        .arg(reportFailedAt)
                        .toLocal8Bit());
                status = HeadlessLogger::RuntimeFailure;
            }
            // The statistics are given when the run ended normally, or when at least one reading
            // was counted. A run that never got a reading and ended early gives none.
            if (ranToEnd || statistics.statistics().readings() > 0) {
                if (parsed.stats)
                    statistics.printTable(err);
                if (!statistics.writeJson()) {
                    err.write(QStringLiteral("quenvo-log: %1\n").arg(statistics.error()).toLocal8Bit());
                    status = HeadlessLogger::RuntimeFailure;
                }
            }
            // The status chosen above becomes the value that app.exec() returns.
            QCoreApplication::exit(status);
        },
        Qt::QueuedConnection);
    logger.start();
    const int status = app.exec();
    // finish() gives the number of console lines dropped because the standard output was not read
    // in time. The count is reported only after the loop ends, just before the status is returned.
    if (const qint64 dropped = out.finish(); dropped > 0)
        err.write(
            QStringLiteral("quenvo-log: %1 lines of the standard output were dropped because it was not "
                           "read in time; the files hold every reading.\n")
                .arg(dropped)
                .toLocal8Bit());
    return status;
}
