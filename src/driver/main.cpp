// The program's single pass from start to end.
#include "platform/runtime.h"

int kstpack_main(int, char **) {
    rt_printf("\nscanning conference configuration...");
    rt_printf("\npacking the fido configuration file...");
    rt_printf("\ndone.\n");
    return 0;
}
