// TEMPORARY: empty handler tables, each holding only its terminating entry, so
// that the emulator links before the handler sets exist. The generated handler
// tables replace this file.
#include "cpu/dispatch.h"

cpu_handler_entry op_table_68020_fpu[] = {{nullptr, 0, 0}};
cpu_handler_entry op_table_68020[] = {{nullptr, 0, 0}};
cpu_handler_entry op_table_68010[] = {{nullptr, 0, 0}};
cpu_handler_entry op_table_68000[] = {{nullptr, 0, 0}};
cpu_handler_entry op_table_68000_compat[] = {{nullptr, 0, 0}};
