/*
 * Prints the graph report for the graph window's Print button. Labels come from the full scale and
 * view start in SharedState plus a clock text. Printing goes to a surface from the given factory
 * or the default printer, and a failure ends in one message carrying the surface's failure detail.
 */
#include "ui/graphprint.h"

#include "platform/timetexts.h"
#include "ui/dialogs.h"
#include "ui/graphform.h"

namespace graphprint {

reports::GraphReportLabels reportLabels(const SharedState &state, const QDateTime &now)
{
    return reports::graphLabelsFor(state.gGraphScale, state.gViewStart, TimeTexts::clockText(now));
}

PrintOutcome printGraphReport(SharedState &state, const reports::GraphReportLabels &labels,
                              const printing::SurfaceFactory &make)
{
    // An empty factory falls back to the default printer factory titled kReportTitle, which is
    // called at once.
    const std::unique_ptr<printing::PrintSurface> surface =
        make ? make() : printing::defaultPrinterFactory(kReportTitle)();
    PrintOutcome outcome;
    outcome.ok = reports::printGraphReport(*surface, state, labels);
    // The detail is read only on failure, so a successful outcome keeps it empty.
    if (!outcome.ok)
        outcome.detail = surface->failureDetail();
    return outcome;
}

void printFromWindow(GraphForm &window, SharedState &state, Dialogs &dialogs,
                     const printing::SurfaceFactory &make)
{
    // The clock text is taken at the moment Print is pressed.
    const PrintOutcome outcome = printGraphReport(state, reportLabels(state, TimeTexts::now()), make);
    if (!outcome.ok)
        dialogs.tell(&window, kPrinterErrorText, outcome.detail);
}

} // namespace graphprint
