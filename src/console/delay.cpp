// Placeholder until the calibrated delay loop lands.
#include "console/delay.h"

uint32_t delay_calibration = 0;

void delay_calibrate(void) {}
void delay_wait(uint16_t) {}
void tone(uint16_t, uint16_t) {}
