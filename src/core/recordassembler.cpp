/*
 * Captions present in the reading replace the remembered function and unit; the record takes those
 * with the reading's value, display text and the given time.
 */
#include "core/recordassembler.h"

MeasurementRecord RecordAssembler::assemble(const Reading &reading, const QString &time)
{
    if (reading.functionCaption)
        m_function = *reading.functionCaption;
    if (reading.unitCaption)
        m_unit = *reading.unitCaption;
    MeasurementRecord record;
    record.value = reading.value;
    record.function = m_function;
    record.time = time;
    record.unit = m_unit;
    record.data = reading.displayText;
    return record;
}
