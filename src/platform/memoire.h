#pragma once

// How the process's allocator keeps freed memory. Screens read thousands of records on the
// store's thread and free them on the UI thread at the next load; by default the C library
// hands that memory back to the system after each load and takes it again, page by page, at
// the next one, which costs more than the read itself. Called once, first thing in main.
void reglerMemoire();
