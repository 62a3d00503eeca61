/*
 * Runs the poppler tools pdfinfo and pdftotext -bbox as child processes and parses their output.
 * The results are the page count, the first page's size in points and every word with its box and
 * page. A caller checks read before trusting the other fields.
 */
#pragma once

// Reading printed PDFs back with poppler's command-line tools.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace printtesting {

struct Word
{
    double xMin = 0;
    double yMin = 0;
    QString text;
    int page = 0; // 1-based
    double xMax = 0;
    double yMax = 0;
};

struct PdfFacts
{
    bool read = false;
    int pages = 0;
    double width = 0; // points, of page 1
    double height = 0;
    std::vector<Word> words;
};

// Waits up to 60 seconds and kills the process if it is still running. status gets the exit code
// after a normal exit and -1 after a crash or kill. Only standard output is returned.
inline QString run(const QString &program, const QStringList &arguments, int *status = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline PdfFacts readPdf(const QString &path)
{
    PdfFacts facts;
    int status = 0;
    const QString info = run(QStringLiteral("pdfinfo"), {path}, &status);
    if (status != 0)
        return facts;
    // When a pattern does not match, captured() is empty and converts to 0.
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // A line such as "Page size: 595.28 x 841.89 pts" gives width 595.28 and height 841.89.
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    facts.pages = pages.captured(1).toInt();
    facts.width = size.captured(1).toDouble();
    facts.height = size.captured(2).toDouble();
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // The counter goes up at each page element, so words on the first page get 1.
    int page = 0;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    for (const QString &line : html.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("<page ")))
            ++page;
        const auto m = word.match(line);
        // The initializer follows Word's field order: xMin, yMin, text, page, xMax, yMax. The
        // capture groups are therefore 1, 2, 5, the page counter, 3, 4.
        if (m.hasMatch())
            facts.words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(5), page,
                                   m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    facts.read = true;
    return facts;
}

} // namespace printtesting
