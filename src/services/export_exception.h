#pragma once

#include <QString>

#include <stdexcept>

// An export that could not be produced (documents folder, encoder, file write). Its own
// header: the workbook writer and the output file throw it without knowing the exports.
class ExportException : public std::runtime_error
{
public:
    explicit ExportException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
