#pragma once

#include "platform/paintsurface.h"

#include <QString>
#include <memory>
#include <vector>

class QPrinter;

namespace printing {

// The system's default printer (on Linux a CUPS queue). The printer is looked
// up at the first step, never earlier. The document is kept until its end
// and only then painted on the printer and submitted whole, so a report that
// fails half way sends nothing and leaves nothing to join a later job.
class DefaultPrinterSurface : public PrintSurface
{
public:
    explicit DefaultPrinterSurface(const QString &title);
    ~DefaultPrinterSurface() override;

    // The queue the job went to (after a successful end).
    const QString &printerName() const { return m_printerName; }
    QString destination() const override { return m_printerName; }
    // Steps kept so far (the unfinished document).
    std::size_t keptSteps() const { return m_steps.size(); }

protected:
    bool perform(const PrintStep &step, double &widthOut) override;
    double lineHeight() const override;
    double measureText(const QString &text) const override;

private:
    bool lookUpPrinter();
    bool submit();

    QString m_title;
    QString m_printerName;
    std::unique_ptr<QPrinter> m_printer;
    std::vector<PrintStep> m_steps;
    Orientation m_orientation = Orientation::Portrait;
    TextFont m_font;
    mutable TextFont m_lineFont;
    mutable double m_lineHeight = -1;
};

SurfaceFactory defaultPrinterFactory(const QString &title);

// Second line of a failure message for the printer: what went wrong and what to do.
QString noPrinterDetail();

} // namespace printing
