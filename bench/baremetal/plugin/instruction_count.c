// instruction_count.c: a TCG plugin for qemu 7.2 that counts the guest's
// executed instructions exactly, by routine, between marks the guest sets
// (tools/scripts/baremetal_cost.sh builds it with the host's compiler and
// runs bench/baremetal's programs under it):
//
//   qemu-system-arm ... -plugin instruction_count.so,symbols=FILE,marks=NAME -d plugin -D LOG
//
//   symbols=FILE  the program's symbols as `arm-none-eabi-nm -P -S
//                 --defined-only` writes them ("name type value size",
//                 hex). Its function symbols (types T, t, W, w) divide the
//                 code into routines: an instruction belongs to the routine
//                 whose symbol is the nearest at or below it, if it lies
//                 within that symbol's size; symbols at one address are one
//                 routine, their names joined by '/'.
//   marks=NAME    a data symbol of that list, an array of 32-bit words: a
//                 store to its element i, once main has started, is mark i
//                 (the start code's clearing of memory stores to it too).
//
// At each mark the plugin writes to qemu's log (-d plugin; -D names its
// file)
//   mark I TOTAL
// TOTAL the instructions executed since the start, the marking store
// included, then a line
//   ROUTINE INSTRUCTIONS ENTRIES
// for each routine that executed instructions since the previous mark:
// INSTRUCTIONS those executed in it, ENTRIES the executions of its first
// instruction (its calls, unless other code runs on into its start).
// Instructions of no routine count under "?".
//
// Exact: each instruction, when qemu translates it, gets an inline addition
// of 1 to its routine's counter, which qemu's generated code performs every
// time the instruction starts, whatever leaves its block early (a branch, an
// exception). An instruction skipped by its condition (an IT block's) still
// counts, as it occupies its slot in the instruction stream. Nothing here
// depends on time, so every run of a program gives the same counts. The
// marks come from a memory callback on every instruction, which asks
// whether the access is a store: qemu 7.2 calls it on loads too, whatever
// its registration says (measured: 5.8 10^6 loads beside 4.9 10^6 stores in
// a run of cost on the M4).

#define _POSIX_C_SOURCE 200809L  // strdup

#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The declarations of qemu's plugin API that this plugin uses, written as
// QEMU 7.2 documents them (docs/devel/tcg-plugins: "Plugin API"); its
// version is 1, which qemu-system-arm 7.2 checks against
// qemu_plugin_version when it loads the plugin.
#define QEMU_PLUGIN_EXPORT __attribute__((visibility("default")))
#define QEMU_PLUGIN_VERSION 1
typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;  // (read nowhere here)
struct qemu_plugin_tb;
struct qemu_plugin_insn;
typedef uint32_t qemu_plugin_meminfo_t;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
enum qemu_plugin_mem_rw { QEMU_PLUGIN_MEM_R = 1, QEMU_PLUGIN_MEM_W, QEMU_PLUGIN_MEM_RW };
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_mem_cb_t)(unsigned int vcpu_index, qemu_plugin_meminfo_t info, uint64_t vaddr,
                                          void* userdata);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn, enum qemu_plugin_op op, void* ptr,
                                                uint64_t imm);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw, void* userdata);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info);
void qemu_plugin_outs(const char* string);
QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv);
QEMU_PLUGIN_EXPORT extern int qemu_plugin_version;

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

// A routine: its code [start, end), its names, and its counts, now and at
// the previous mark. routines[0] is "?", the code of no routine.
struct routine {
    uint64_t start, end;
    char* names;
    uint64_t instructions, entries, instructions_at_mark, entries_at_mark;
};
static struct routine* routines;
static size_t routine_count;
static uint64_t marks_start, marks_end;
static const struct routine* main_routine;

static int by_start(const void* a, const void* b) {
    const struct routine *left = a, *right = b;
    return (left->start > right->start) - (left->start < right->start);
}

// The routine of an instruction: the last one starting at or below it.
static struct routine* routine_of(uint64_t address) {
    size_t low = 1, high = routine_count;  // routines[low - 1].start <= address (or low = 1)
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (routines[middle].start <= address)
            low = middle + 1;
        else
            high = middle;
    }
    struct routine* found = &routines[low - 1];
    return found != routines && address < found->end ? found : routines;
}

static void on_store(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t address, void* unused) {
    (void)vcpu, (void)unused;
    if (!qemu_plugin_mem_is_store(info) || address < marks_start || address >= marks_end || main_routine->entries == 0) return;
    uint64_t total = 0;
    for (size_t i = 0; i < routine_count; ++i) total += routines[i].instructions;
    char line[4096];
    snprintf(line, sizeof line, "mark %" PRIu64 " %" PRIu64 "\n", (address - marks_start) / 4, total);
    qemu_plugin_outs(line);
    for (size_t i = 0; i < routine_count; ++i) {
        struct routine* r = &routines[i];
        if (r->instructions != r->instructions_at_mark) {
            snprintf(line, sizeof line, "%s %" PRIu64 " %" PRIu64 "\n", r->names, r->instructions - r->instructions_at_mark,
                     r->entries - r->entries_at_mark);
            qemu_plugin_outs(line);
        }
        r->instructions_at_mark = r->instructions;
        r->entries_at_mark = r->entries;
    }
}

static void on_translation(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    for (size_t i = 0, n = qemu_plugin_tb_n_insns(tb); i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        const uint64_t address = qemu_plugin_insn_vaddr(insn);
        struct routine* r = routine_of(address);
        qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &r->instructions, 1);
        if (r != routines && address == r->start)
            qemu_plugin_register_vcpu_insn_exec_inline(insn, QEMU_PLUGIN_INLINE_ADD_U64, &r->entries, 1);
        qemu_plugin_register_vcpu_mem_cb(insn, on_store, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_W, NULL);
    }
}

static int refuse(const char* message, const char* detail) {
    fprintf(stderr, "instruction_count: %s%s\n", message, detail);
    return 1;
}

// Reads the symbols: the routines, sorted, one per address, and the marks.
static int read_symbols(const char* path, const char* marks_name) {
    FILE* file = fopen(path, "r");
    if (!file) return refuse("cannot read ", path);
    routines = calloc(1, sizeof *routines);
    routines[0].names = strdup("?");
    routine_count = 1;
    char line[4096], name[4096], type;
    uint64_t value, size, main_start = UINT64_MAX;
    bool marks_found = false;
    while (fgets(line, sizeof line, file)) {
        const int fields = sscanf(line, "%4095s %c %" SCNx64 " %" SCNx64, name, &type, &value, &size);
        if (fields < 3) continue;
        if (fields == 3) size = 0;
        if (strcmp(name, marks_name) == 0) {
            marks_start = value, marks_end = value + size, marks_found = true;
        } else if (strchr("TtWw", type)) {
            routines = realloc(routines, (routine_count + 1) * sizeof *routines);
            const uint64_t start = value & ~(uint64_t)1;  // (a Thumb routine's symbol may have bit 0 set)
            routines[routine_count++] = (struct routine){start, start + size, strdup(name), 0, 0, 0, 0};
            if (strcmp(name, "main") == 0) main_start = start;
        }
    }
    fclose(file);
    if (!marks_found || marks_end == marks_start) return refuse("no array of marks in the symbols: ", marks_name);
    qsort(routines + 1, routine_count - 1, sizeof *routines, by_start);
    // Aliases: one routine, the longest size, the names joined.
    size_t kept = 1;
    for (size_t i = 1; i < routine_count; ++i) {
        struct routine* last = &routines[kept - 1];
        if (kept > 1 && routines[i].start == last->start) {
            if (routines[i].end > last->end) last->end = routines[i].end;
            char* names = malloc(strlen(last->names) + strlen(routines[i].names) + 2);
            sprintf(names, "%s/%s", last->names, routines[i].names);
            free(last->names), free(routines[i].names);
            last->names = names;
        } else {
            routines[kept++] = routines[i];
        }
    }
    routine_count = kept;
    // A symbol without a size (some assembly routines) reaches the next.
    for (size_t i = 1; i < routine_count; ++i)
        if (routines[i].end == routines[i].start) routines[i].end = i + 1 < routine_count ? routines[i + 1].start : UINT64_MAX;
    main_routine = routine_of(main_start);
    if (main_routine->start != main_start) return refuse("no routine main in the symbols", "");
    return 0;
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
    (void)info;
    const char *symbols = NULL, *marks = NULL;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "symbols=", 8) == 0)
            symbols = argv[i] + 8;
        else if (strncmp(argv[i], "marks=", 6) == 0)
            marks = argv[i] + 6;
        else
            return refuse("unknown argument ", argv[i]);
    }
    if (!symbols || !marks) return refuse("usage: symbols=FILE,marks=NAME", "");
    if (read_symbols(symbols, marks)) return 1;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
    return 0;
}
