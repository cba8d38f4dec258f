/*
 * Gives 1-based access to the values of a grid row, found by its distance from the current row.
 * The current index is asked for anew on every lookup, and names and values are copied into the
 * returned row.
 */
#include "grid/BrowserRecordset.h"

#include "errors/VbError.h"
#include "grid/BrowserModel.h"

BrowserField BrowserRow::Field(qint32 number) const
{
    if (number < 1 || number > m_values.size())
        throw VbError(ErrNo::SubscriptOutOfRange,
                      QStringLiteral("Die Zeile hat kein Feld %1 (Felder 1 bis %2).").arg(number).arg(m_values.size()),
                      QStringLiteral("ctlBrowser"));
    // The check above covers only the values; a missing name comes back empty.
    return BrowserField(m_names.value(number - 1), m_values.at(number - 1));
}

std::optional<BrowserRow> BrowserRecordset::Row(qint32 offset) const
{
    const QModelIndex current = m_currentIndex();
    if (!current.isValid())
        return std::nullopt;
    // Added in 64 bits, since a large offset could overflow a 32-bit row number.
    const qint64 row = qint64(current.row()) + offset;
    // A row that is counted but not read yet has no values to give.
    if (row < 0 || row >= m_model->rowCount() || !m_model->isLoaded(static_cast<int>(row)))
        return std::nullopt;
    return BrowserRow(m_model->columnNames(), m_model->row(static_cast<int>(row)));
}
