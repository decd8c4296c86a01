#include "core/dev_support.h"


// Present but empty until screen-saver mode lands.
int AppScreenSaverCommandLine() { return 0; }

// The environment reports DirectX 9 (the drawing interface our renderer stands in for).
int SysProbeDirectXVersion(int* major, int* minor, char* letter) {
  *major = 9;
  *minor = 0;
  *letter = 'c';
  return 0;
}

// Present but empty until the environment report lands.
void SysWriteEnvReport() {}
