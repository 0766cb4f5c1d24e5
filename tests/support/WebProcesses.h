#pragma once
// Sends signal to every web process started by this test program (a crash as a user would meet it);
// returns how many there were.
int signalWebProcesses(int signal);
