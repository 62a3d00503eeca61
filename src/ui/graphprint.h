#pragma once

#include "core/reports.h"
#include "core/sharedstate.h"
#include "ui/printersurface.h"

class Dialogs;
class GraphForm;

// The graph window's "Print": the graph report of the trend window on the
// default printer, labelled from the trend window and the full scale (the
// labels the charts show) and the clock at that moment.
namespace graphprint {

struct PrintOutcome
{
    bool ok = false;
    QString detail; // why it failed and what to do; empty on success
};

inline const QString kPrinterErrorText = QStringLiteral("printer error!");
inline const QString kReportTitle = QStringLiteral("Quenvo Graph Report");

// The axis labels of the trend window and the full scale, and the clock text of `now`.
reports::GraphReportLabels reportLabels(const SharedState &state, const QDateTime &now);

// Prints the graph report on a surface made by `make` (the default printer
// when empty).
PrintOutcome printGraphReport(SharedState &state, const reports::GraphReportLabels &labels,
                              const printing::SurfaceFactory &make = {});
inline PrintOutcome printGraphReportToDefaultPrinter(SharedState &state,
                                                     const reports::GraphReportLabels &labels)
{
    return printGraphReport(state, labels);
}

// The button's whole work: print, and on failure tell "printer error!" with
// its reason, once.
void printFromWindow(GraphForm &window, SharedState &state, Dialogs &dialogs,
                     const printing::SurfaceFactory &make = {});

} // namespace graphprint
