// The beam and the frame state: the line and frame handlers, the settings a running
// machine takes over, the chipset reset with the set-up of the event slots, and the
// state dump.
#include "chipset/chipset.h"
#include "host/pacing.h"


#include "chipset/audio.h"
#include "chipset/blitter.h"
#include "chipset/cia.h"
#include "chipset/copper.h"
#include "chipset/custom.h"
#include "chipset/disk.h"
#include "chipset/display.h"
#include "chipset/floppy.h"
#include "chipset/geometry.h"
#include "chipset/joyport.h"
#include "chipset/keybuf.h"
#include "chipset/playfield.h"
#include "chipset/sprites.h"
#include "core/log.h"
#include "core/monotonic.h"
#include "cpu/cpu.h"
#include "cpu/cpu_regs.h"
#include "host/host.h"
#include "core/settings.h"
#include "chipset/machine_calls.h"

beam_state_record beam_state;
int frame_skip_counter;
int field_counter;
int lof_written_flag;
int lace_doubled_flag;
int floppy_check_countdown;
int rtg_screen_requested;
int rtg_screen_shown;
int pointer_trap_holdoff;
double frame_time_base;
int64_t last_frame_ms;
int64_t frame_time_total;
int64_t frame_count;
int first_frame_flag;
int host_line;
int interlace_mode;
int8_t line_state[line_state_rows];
void (*frame_end_hook)();
host_input_state_record host_input_state;

// cycles_elapsed() at the last frame end, or at the last reset that did a frame's host work.
static uint32_t host_frame_mark;

// A monotonic clock: a change of the host's time of day cannot make a frame interval
// negative (the average frame time is an unsigned division).
static double host_seconds() { return monotonic_seconds(); }

// The host's work that ends every frame, also one that ends in a reset: the frame hook
// and the pace.
static void end_frame_on_host(int frame_lines) {
    if (frame_end_hook) frame_end_hook();
    if (frame_pace_hook) frame_pace_hook(frame_lines);
    host_frame_mark = cycles_elapsed();
}

// The drives are checked for a changed disk every this many frames.
constexpr int floppy_check_frames = 5;

static bool frame_drawn() { return frame_skip_counter == 0; }

static void mark_line_state(int r) {
    auto at = [](int row) -> int8_t* {
        return (row >= 0 && row < line_state_rows) ? &line_state[row] : nullptr;
    };
    int8_t* cur = at(r);
    int8_t* below = at(r + 1);
    int8_t* above = at(r - 1);
    switch (interlace_mode) {
    case interlace_plain:
        if (cur) *cur = line_decided;
        break;
    case interlace_doubled:
        if (cur) *cur = line_decided_double;
        if (below && *below != line_remembered_as_previous) *below = line_as_previous;
        break;
    case interlace_doubled_short:
        if (above && *above == line_undecided) *above = line_black;
        if (cur) *cur = line_decided;
        break;
    default:  // interlace_doubled_long
        if (cur) *cur = line_decided;
        if (below && (*below == line_undecided || *below == line_as_previous ||
                      *below == line_remembered_as_previous))
            *below = line_remembered_as_black;
        break;
    }
}

static void fetch_audio_words() {
    for (audio_channel_record& ch : audio_channel) {
        if (ch.fetch_request != audio_fetch_at_line_end) continue;
        ch.fetch_request = audio_fetch_none;
        ch.fetched_word = uint16_t(chipmem_bank.wget(ch.dma_pointer));
        ch.dma_pointer += 2;
        if (ch.state == audio_high_byte || ch.state == audio_low_byte) {
            if (ch.words_left == 1) {
                ch.interrupt_pending = 1;
                ch.dma_pointer = ch.location;
                ch.words_left = ch.length;
            } else {
                ch.words_left -= 1;
            }
        }
    }
}

void line_end_handler() {
    const int ending_row = host_line;
    finish_line_decisions();
    advance_plane_pointers();
    if (frame_drawn()) mark_line_state(ending_row);

    event_slot& line = event_table[ev_line_end];
    line.due_time += cycle_counter - line.start_time;
    line.start_time = cycle_counter;

    CIA_line_tick(cycles_per_line);

    if (current_settings.sound_enable > 0) fetch_audio_words();

    beam_state.vpos += 1;
    const int lines = (beam_state.LOF & VPOS_LOF) ? lines_long_frame : lines_short_frame;
    if (beam_state.vpos >= lines) {
        beam_state.vpos = 0;
        frame_end_handler();
    }
    const int lines_now = (beam_state.LOF & VPOS_LOF) ? lines_long_frame : lines_short_frame;
    beam_state.last_line_flag = (beam_state.vpos + 1 == lines_now) ? 1 : 0;

    const bool lace = chipset_registers.bplcon0 & BPLCON0_LACE;
    if (lace && current_settings.gfx_linedbl) lace_doubled_flag = 1;

    if (frame_drawn()) {
        interlace_mode = interlace_plain;
        host_line = beam_state.vpos;
        if (current_settings.gfx_linedbl) {
            host_line = 2 * beam_state.vpos;
            interlace_mode = interlace_doubled;
            if (lace) {
                if (beam_state.LOF & VPOS_LOF) {
                    interlace_mode = interlace_doubled_long;
                } else {
                    host_line += 1;
                    interlace_mode = interlace_doubled_short;
                }
            }
        }
        start_line_decisions();
    }

    if (trap_int_request) {
        publish_trap_int_request();
        raise_interrupt_bits(INT_EXTER);
    }
}

void frame_end_handler() {
    const int frame_lines = (beam_state.LOF & VPOS_LOF) ? lines_long_frame : lines_short_frame;
    x11_poll_events();
    read_joystick_port(0, &port_direction[0], &port_buttons[0]);
    read_joystick_port(1, &port_direction[1], &port_buttons[1]);

    raise_interrupt_bits(INT_VERTB);

    if (chipset_registers.bplcon0 & BPLCON0_LACE) beam_state.LOF ^= VPOS_LOF;

    if (quit_request < 0) {
        const bool reset = quit_request == -2;
        quit_request = -quit_request;
        set_special(CSF_BREAK | CSF_CHECK_INT);
        host_input_state.frame_inhibit |= frame_inhibit_quit;
        if (frame_skip_counter == 0) draw_frame_lines();
        fs_flush_aino_cache();
        if (!reset) return;
        // A frame that ends in a reset is a frame all the same: it is counted and paced
        // (a program that asks for a reset every frame would otherwise run the host flat
        // out), and the log's held-back counts go out on time. A quit ends at once.
        log_tick();
        end_frame_on_host(frame_lines);
        return;
    }

    field_counter += 1;

    const bool only_began_picture = !lof_written_flag && lace_doubled_flag && field_counter <= 1 &&
                                    !(beam_state.LOF & VPOS_LOF);
    if (!only_began_picture) {
        if (frame_skip_counter == 0) draw_frame_lines();
        // Counted so that it wraps at the frame rate whatever value it started from
        // (it is forced to 1 while drawing is inhibited).
        int rate = current_settings.framerate;
        if (rate < 1) rate = 1;
        frame_skip_counter += 1;
        if (frame_skip_counter >= rate) frame_skip_counter = 0;

        field_counter = 0;

        if (rtg_screen_requested != rtg_screen_shown) {
            rtg_screen_shown = rtg_screen_requested;
            if (rtg_screen_shown) host_input_state.frame_inhibit |= frame_inhibit_rtg;
            else host_input_state.frame_inhibit &= ~frame_inhibit_rtg;
            picasso_display_switch(rtg_screen_shown);
            picasso_show_screen(rtg_screen_requested);
            request_full_redraw();
        }

        if (host_input_state.frame_inhibit) frame_skip_counter = 1;

        // An image being unpacked for a drive moves on at every frame.
        floppy_poll_unpacking();
        if (floppy_check_countdown <= 0) {
            floppy_frame_check();
            floppy_check_countdown = floppy_check_frames;
        }
        floppy_check_countdown -= 1;

        if (frame_skip_counter == 0) init_frame();
    }

    lof_written_flag = 0;
    lace_doubled_flag = 0;
    copjmp1_write(0);
    reset_display_frame();

    const double elapsed = host_seconds() - frame_time_base;
    const int64_t ms = int64_t(elapsed * 1000.0);
    if (!first_frame_flag) {
        frame_time_total += ms - last_frame_ms;
        frame_count += 1;
    }
    last_frame_ms = ms;
    first_frame_flag = 0;

    if (pointer_trap_holdoff > 0) pointer_trap_holdoff -= 1;
    CIA_frame_tick();
    end_frame_on_host(frame_lines);
}

// Every chipset reset starts a new frame, so a loop of RESET instructions never reaches a
// frame's end. Once a short frame's time has gone by since the last frame end, the
// frame's host work runs at the reset instead: the window's events (a closed window
// quits), the log's tick, the frame hook and the pace. A quit or reset request is taken
// up as at a frame end.
static void frame_host_work_at_reset() {
    const uint32_t frame_cycles = uint32_t(lines_short_frame) * cycles_per_line;
    if (cycles_elapsed() - host_frame_mark < frame_cycles) return;
    x11_poll_events();
    if (quit_request < 0) {
        quit_request = -quit_request;
        set_special(CSF_BREAK | CSF_CHECK_INT);
    }
    log_tick();
    end_frame_on_host(lines_short_frame);
}

void reset_display_frame() {
    host_line = 0;
    interlace_mode = interlace_plain;
    vdiw_open = 0;
    hdiw_open = 0;
}

void custom_apply_changed_settings() {
    current_settings.framerate = changed_settings.framerate;
    if (current_settings.joystick_ports != changed_settings.joystick_ports) {
        current_settings.joystick_ports = changed_settings.joystick_ports;
        assign_keyboard_joysticks();
    }
    current_settings.blits_32bit = changed_settings.blits_32bit;
    current_settings.immediate_blits = changed_settings.immediate_blits;
}

void init_frame() {
    custom_apply_changed_settings();
    cpu_apply_changed_settings();
    init_display_frame();
}

// ---- Reset --------------------------------------------------------------------------

void setup_event_table() {
    for (event_slot& s : event_table) {
        s.active = 0;
        s.start_time = 0;
    }
    copper_enabled = 0;
    // Slots below ev_sample; the sample slot's handler is installed by the sound set-up.
    static constexpr event_handler handlers[ev_sample] = {
        line_end_handler, copper_handler,  CIA_event,       blit_event,      disk_event_handler,
        CIA_index_pulse,  audio_event_ch0, audio_event_ch1, audio_event_ch2, audio_event_ch3,
    };
    for (int i = 0; i < ev_sample; i++) event_table[i].handler = handlers[i];
    event_table[ev_line_end].active = 1;
    event_table[ev_line_end].due_time = cycle_counter + cycles_per_line;
    if (sound_sample_period && current_settings.sound_enable >= 2 &&
        event_table[ev_sample].handler) {
        event_table[ev_sample].active = 1;
        event_table[ev_sample].due_time = cycle_counter + sound_sample_period;
    }
    events_reschedule();
}

void chipset_reset() {
    frame_host_work_at_reset();
    for (uint16_t& c : chipset_registers.color) c = 0xFFFF;
    sync_color_registers();
    host_input_state.frame_inhibit = 0;
    autoconfig_reset();
    fs_free_units();
    CIA_reset();
    picasso_reset();
    rtg_screen_shown = 0;
    rtg_screen_requested = 0;
    picasso_display_switch(0);

    events_clock_to_zero();
    cpu_regs.cpu_special_flags.fetch_and(CSF_BREAK, std::memory_order_relaxed);

    const bool lores = current_settings.gfx_lores != 0;
    res_shift = lores ? 0 : 1;
    sprite_width = lores ? 16 : 32;

    beam_state.vpos = 0;
    beam_state.last_line_flag = 0;
    beam_state.LOF = 0;
    reset_display_registers();

    if (mouse_pointer_absolute()) {
        if (mouse_mode != 1) set_mouse_mode_dontcare();
    } else {
        mouse_mode = 0;
    }
    pointer_trap_holdoff = 0;

    collision_enable_mask = 0xFF;
    clxdat_value = 0;
    for (int& armed : sprite_armed) armed = 0;
    armed_sprite_count = 0;

    for (int8_t& s : line_state) s = line_undecided;

    // INTREQ and ADKCON keep their values.
    chipset_registers.intena = 0;
    chipset_registers.dmacon = 0;
    blitter_reset();
    copper_reset();
    vdiw_open = 0;
    hdiw_open = 0;
    chipset_registers.copcon = 0;
    disk_dma_state = 0;
    events_clock_to_zero();

    const display_buffer_info_record& picture = host_display_buffer_info();
    output_pointer = picture.buffer;
    audio_clear_channels();
    // So that a first BPLCON3 write of another value counts as a change.
    chipset_registers.bplcon3 = BPLCON3_RESET;

    setup_event_table();

    build_display_geometry(picture.width, picture.height, lores, current_settings.gfx_linedbl != 0,
                           current_settings.gfx_correct_aspect != 0);

    init_row_pointers();
    reset_sprites();
    reset_display_frame();
    init_frame();
    field_counter = 0;
    start_line_decisions();

    frame_time_base = host_seconds();
    first_frame_flag = 1;
}

void chipset_init() {
    if (mouse_pointer_absolute()) set_mouse_mode_follow_sprite();
    display_init();  // every line_state row undecided
    invalidate_line_decisions();
    build_playfield_tables();
    blit_fill_table_init();
    init_decode_tables();
    geometry_init();
}

void dump_chipset_state() {
    log_always("DMACON: %x INTENA: %x INTREQ: %x VPOS: %x HPOS: %x\n", unsigned(dmaconr_value()),
               unsigned(chipset_registers.intena), unsigned(chipset_registers.intreq),
               unsigned(beam_state.vpos), unsigned(current_hpos()));
    if (frame_count != 0)
        log_always("Average frame time: %lld ms [frames: %lld time: %lld]\n",
                   (long long)(uint64_t(frame_time_total) / uint64_t(frame_count)),
                   (long long)frame_count, (long long)frame_time_total);
}
