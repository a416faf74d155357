// The display geometry. Without aspect correction every emulated line from
// first_drawn_line on gets its own row; with it the lines are scaled to the picture's
// height, lines that fall on one row keep only the upper one, and rows that no line
// lands on show the line above them.
#include "chipset/geometry.h"

#include <cstdlib>

#include "core/log.h"

int first_drawn_line;
int line_count;
int* amiga_to_host_row;
int* host_row_to_amiga_line;
int host_rows;
int bottom_cut_line = -1;

namespace {

// The table holds every line index of a doubled frame and one spare entry.
constexpr int line_indices_max = 626;

bool tables_allocated = false;

void free_tables() {
    if (!tables_allocated) return;
    std::free(amiga_to_host_row);
    std::free(host_row_to_amiga_line);
    amiga_to_host_row = nullptr;
    host_row_to_amiga_line = nullptr;
    tables_allocated = false;
}

}  // namespace

// At start-up nothing is allocated yet; a machine set up again (the tests do) gives its
// tables back first.
void geometry_init() {
    free_tables();
    host_rows = 0;
}

void build_display_geometry(int width, int height, bool lores, bool line_doubling,
                            bool aspect_correction) {
    const bool D = line_doubling;
    first_drawn_line = D ? 42 : 21;
    line_count = D ? 626 : 313;
    const int H = height > 0 ? height : 0;

    free_tables();
    amiga_to_host_row = static_cast<int*>(checked_malloc(sizeof(int) * (line_indices_max + 1)));
    // At least one entry, so that the table exists for a picture without rows.
    host_row_to_amiga_line = static_cast<int*>(checked_malloc(sizeof(int) * size_t(H ? H : 1)));
    tables_allocated = true;
    host_rows = H;

    double s = 1.0;
    if (aspect_correction && width > 0)
        s = double(H) * (lores ? 320.0 : 640.0) / (D ? 512.0 : 256.0) / double(width);

    int* const a = amiga_to_host_row;
    bottom_cut_line = -1;
    for (int i = 0; i < line_count; i++) {
        const int d = i - first_drawn_line;
        const int row = int(double(d) * s);  // truncated toward zero
        if (row >= H && bottom_cut_line < 0) bottom_cut_line = d;
        a[i] = (i < first_drawn_line || row >= H) ? -1 : row;
    }
    a[line_count] = -1;
    if (D) bottom_cut_line >>= 1;

    for (int r = 0; r < H; r++) host_row_to_amiga_line[r] = -1;

    if (s < 1.0) {
        for (int i = line_count - 1; i > first_drawn_line; i--) {
            if (a[i] != a[i - 1]) continue;
            if (!D) {
                a[i] = -1;
            } else if ((i & 1) == 0) {
                if (a[i + 1] != -1) {
                    a[i] = a[i + 1];
                    a[i + 1] = -1;
                }
            } else {
                a[i] = -1;
            }
        }
    }

    for (int i = line_count - 1; i >= first_drawn_line; i--) {
        const int r = a[i];
        if (r < 0 || r >= H) continue;
        const int line = D ? i >> 1 : i;
        for (int k = r; k < H && host_row_to_amiga_line[k] == -1; k++)
            host_row_to_amiga_line[k] = line;
    }
}
