/*
 * Stores the screen message and gives runtime_error its standard-string copy for what().
 */
#include "models/record_exception.h"

RecordException::RecordException(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}
