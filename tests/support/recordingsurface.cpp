/*
 * Each step asked for is counted. The chosen step number fails, steps after EndDocument are
 * refused, and any other step is stored with the font, pen, fill and page in force when it
 * arrives.
 */
#include "support/recordingsurface.h"

namespace printing {

bool RecordingSurface::perform(const PrintStep &step, double &widthOut)
{
    ++m_asked;
    // Counting comes before the ended check, so step numbers also count steps refused after the
    // end.
    if (m_asked == m_failAt) {
        fail(m_failDetail);
        return false;
    }
    if (documentEnded)
        return false; // nothing goes on an ended document
    // The entry is recorded before the switch, so a NewPage entry carries the page it ends.
    entries.push_back({step, font(), penStyle(), fillSolid(), pages});
    switch (step.kind) {
    case PrintStep::Kind::Width:
        widthOut = orientation() == Orientation::Portrait ? kA4WidthTwips : kA4HeightTwips;
        break;
    case PrintStep::Kind::NewPage:
        ++pages;
        break;
    case PrintStep::Kind::EndDocument:
        documentEnded = true;
        break;
    default:
        break;
    }
    return true;
}

std::vector<RecordingSurface::Entry> RecordingSurface::texts(int page) const
{
    std::vector<Entry> out;
    for (const Entry &e : entries)
        if (e.step.kind == PrintStep::Kind::Text && (page == 0 || e.page == page))
            out.push_back(e);
    return out;
}

std::vector<RecordingSurface::Entry> RecordingSurface::ofKind(PrintStep::Kind kind) const
{
    std::vector<Entry> out;
    for (const Entry &e : entries)
        if (e.step.kind == kind)
            out.push_back(e);
    return out;
}

} // namespace printing
