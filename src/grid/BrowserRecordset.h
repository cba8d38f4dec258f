#pragma once

#include "db/QueryStream.h"

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class BrowserModel;

// One value of a grid row.
class BrowserField {
public:
    BrowserField(QString name, QVariant value) : m_name(std::move(name)), m_value(std::move(value)) {}
    QVariant FieldValue() const { return m_value; }
    QString FieldName() const { return m_name; }

private:
    QString m_name;
    QVariant m_value;
};

// A copy of one grid row; fields are numbered from 1 in the column order of the statement.
class BrowserRow {
public:
    BrowserRow(QStringList names, QueryRow values) : m_names(std::move(names)), m_values(std::move(values)) {}
    // Raises VbError 9 when the row has no field with this number.
    BrowserField Field(qint32 number) const;
    qint32 FieldCount() const { return static_cast<qint32>(m_values.size()); }

private:
    QStringList m_names;
    QueryRow m_values;
};

// The grid's rows seen from the current row (the one last clicked or double-clicked), which the
// view holding the rows names through currentIndex.
class BrowserRecordset {
public:
    using CurrentIndex = std::function<QModelIndex()>;
    BrowserRecordset(const BrowserModel *model, CurrentIndex currentIndex)
        : m_model(model), m_currentIndex(std::move(currentIndex))
    {
    }
    // The row at this distance from the current row (0: the current row itself), or none when
    // there is no current row, no row there or the row has not been read yet.
    std::optional<BrowserRow> Row(qint32 offset) const;

private:
    const BrowserModel *m_model;
    CurrentIndex m_currentIndex;
};
