#pragma once

// Connects the process-wide sync engine to the real server client, the reminder generation
// and the two e-mail queues. Called once at start-up, before the engine's first use.
void brancherServicesSync();
