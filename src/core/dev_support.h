// Development-run support, the screen-saver command line and the system probes.
#pragma once

// Screen-saver build: non-zero ends the process.
int AppScreenSaverCommandLine();
// DirectX version probe: 0 on success.
int SysProbeDirectXVersion(int* major, int* minor, char* letter);
void SysWriteEnvReport();
