#include "database/database_schema.h"

#include "database/sql_connection.h"

namespace DatabaseSchema {

void initialiser(SqlConnection &connection)
{
    Q_UNUSED(connection);
}

} // namespace DatabaseSchema
