// standin: stubs of the audio channels' events: an armed channel slot is disarmed.
#include "chipset/audio.h"
#include "jov/events.h"

void audio_event_ch0() { event_table[ev_audio0].active = 0; }
void audio_event_ch1() { event_table[ev_audio1].active = 0; }
void audio_event_ch2() { event_table[ev_audio2].active = 0; }
void audio_event_ch3() { event_table[ev_audio3].active = 0; }
