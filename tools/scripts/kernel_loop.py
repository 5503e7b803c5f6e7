#!/usr/bin/env python3
"""kernel_loop.py FUNCTION LANES MIX DIRECTORY < DISASSEMBLY

Cuts the pipelined loops of one batch kernel out of a disassembly
(`objdump -d --no-show-raw-insn -C`, AT&T syntax): the loop of the vectors
away from 1 (the general path) and that of the vectors near 1, each as one
iteration in DIRECTORY/general.s and DIRECTORY/near_one.s for llvm-mca, and
prints a line for each, "PATH VECTORS INSTRUCTIONS" (the vectors an
iteration: the loop takes two in turn, each begun before the other is
finished). On standard error, where it found them. FUNCTION is the demangled
name up to its parameters, e.g. "extlog::(anonymous namespace)::log_vectors_avx512";
where the compiler inlined that function into its caller, give the caller's
name. LANES is the kernel's lanes; MIX the file of the steps' operations a
vector (tools/scripts/step_mix.cpp), lines "PATH multiplications N",
"PATH additions N", "PATH divisions N".

How the loops are found, from the code's shape alone (no marker in the
kernel):
- the function's control-flow graph (basic blocks, the edges of its jumps),
  and its natural loops (a back edge to a block that dominates its source,
  with every block that reaches the back edge without passing that block);
- the kernel's loops: the innermost natural loops with a packed division
  ((v)divpd), one a vector; the loop around them, which also takes the
  vectors that go alone, holds all of theirs;
- a loop's path: the way once around it from its header that passes the
  most packed divisions (then the most instructions), every block inside
  the loop. A run's loop is left only where its run ends, so each way once
  around it begins and finishes its vectors;
- which path it is: the general path reads each lane's table row (a load
  into a vector register at an address made from the row's offset, the
  lane's encoding masked to 16 t by and $0xff0), LANES of them a vector; the
  path near 1 reads none.
The cut is checked against the kernel's own instruction mix: a vector of
the general path and one near 1 each make exactly the multiplications and
the division of its finish of log_steps (MIX: the general path two more, k
ln2_high and k ln2_low), at least its additions and subtractions (the exact
steps may add some), LANES table rows or none, and one store at least. A
cut that mixes the two (the table rows of one path with the finish of the
other, a path that never runs) or misses either path stops the script.
"""

import os
import re
import sys

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\t(\S.*)$")
JUMP_TARGET = re.compile(r"^([0-9a-f]+) <")


class Instruction:
    def __init__(self, address, text):
        self.address = address
        self.text = text.split("#")[0].strip()
        self.mnemonic, _, self.operands = self.text.partition(" ")
        self.operands = self.operands.strip()
        target = JUMP_TARGET.match(self.operands)
        self.target = int(target.group(1), 16) if target and self.is_jump() else None

    def is_jump(self):
        return self.mnemonic.startswith("j")

    def is_conditional_jump(self):
        return self.is_jump() and self.mnemonic != "jmp"

    def ends_block(self):
        return self.is_jump() or self.mnemonic.startswith("ret") or self.mnemonic == "ud2"

    def is_packed_division(self):
        return self.mnemonic in ("divpd", "vdivpd")

    def is_packed_multiplication(self):
        return self.mnemonic in ("mulpd", "vmulpd")

    def is_packed_addition(self):
        return self.mnemonic in ("addpd", "vaddpd", "subpd", "vsubpd")

    # AT&T: the destination is the last operand. A memory operand anywhere
    # else, or anywhere in a comparison, is read; one in the last place of
    # any other instruction is written.
    def memory_operands(self):
        return re.findall(r"-?(?:0x[0-9a-f]+)?\([^)]*\)(?:\{1to\d+\})?", self.operands)

    def only_computes_address(self):
        return self.mnemonic.startswith("lea") or "nop" in self.text

    def compares(self):
        return re.match(r"v?(u?comi|cmp|test|bt)", self.mnemonic) is not None

    def is_store(self):
        return self.operands.endswith(")") and not self.compares() and not self.only_computes_address()

    def is_load(self):
        read = len(self.memory_operands()) - (1 if self.is_store() else 0)
        return read > 0 and not self.only_computes_address()

    def address_registers(self):
        return {general_register(r) for m in self.memory_operands() for r in re.findall(r"%(\w+)", m)}

    def written_register(self):
        last = self.operands.rsplit(",", 1)[-1].strip()
        return general_register(last[1:]) if last.startswith("%") else None


# The 64-bit name of a general register (%ecx, %r13d: rcx, r13).
def general_register(name):
    name = name.lstrip("%")
    if re.fullmatch(r"r\d+[dwb]?", name):
        return re.sub(r"[dwb]$", "", name)
    if re.fullmatch(r"e[a-z]{2}", name):
        return "r" + name[1:]
    return name


# The table rows read on a path: loads into vector registers whose address
# holds a row's offset, the lane's encoding masked to 16 t (and $0xff0), or
# an address computed from one (add, lea, mov). The offsets are followed
# through the general registers (and the stack slots they are spilled to)
# from the mask on, twice around the loop, so
# that an offset carried from one iteration to the next counts too; the rows
# of the second time round are the loop's.
def row_loads(loop):
    offsets, rows = set(), []
    for turn, instruction in [(0, i) for i in loop] + [(1, i) for i in loop]:
        written = instruction.written_register()
        if instruction.mnemonic.startswith("and") and instruction.operands.startswith("$0xff0,"):
            offsets.add(written)
            continue
        if re.search(r"%[xyz]mm\d+$", instruction.operands) and not instruction.is_store():
            if instruction.address_registers() & offsets and turn == 1:
                rows.append(instruction)
            continue
        reads = instruction.address_registers() | {
            general_register(r) for r in re.findall(r"%(\w+)", instruction.operands.rsplit(",", 1)[0])}
        if instruction.mnemonic == "mov":  # an offset or address spilled to the stack and read back
            source, _, destination = instruction.operands.rpartition(",")
            if destination.endswith("(%rsp)") and general_register(source) in offsets:
                offsets.add(destination)
                continue
            if source.endswith("(%rsp)"):
                reads = {source} & offsets
        if written is not None and re.match(r"(add|lea|mov)", instruction.mnemonic):
            if reads & offsets:
                offsets.add(written)
            elif instruction.mnemonic.startswith(("mov", "lea")):
                offsets.discard(written)
        elif written is not None:
            offsets.discard(written)
    return rows


def read_function(lines, name):
    header = re.compile(r"^[0-9a-f]+ <" + re.escape(name) + r"\(.*>:$")
    instructions, inside = [], False
    for line in lines:
        if header.match(line):
            inside = True
            continue
        if inside:
            match = INSTRUCTION.match(line)
            if match:
                instructions.append(Instruction(int(match.group(1), 16), match.group(2)))
            elif not line.strip() and instructions:
                break
    if not instructions:
        sys.exit(f"kernel_loop.py: no function {name} in the disassembly")
    return instructions


def basic_blocks(instructions):
    addresses = {i.address for i in instructions}
    leaders = {instructions[0].address}
    for index, instruction in enumerate(instructions):
        if instruction.target in addresses:
            leaders.add(instruction.target)
        if instruction.ends_block() and index + 1 < len(instructions):
            leaders.add(instructions[index + 1].address)
    blocks, current = [], []
    for instruction in instructions:
        if instruction.address in leaders and current:
            blocks.append(current)
            current = []
        current.append(instruction)
    blocks.append(current)
    return blocks


def successors(blocks):
    start_of = {block[0].address: index for index, block in enumerate(blocks)}
    edges = []
    for index, block in enumerate(blocks):
        last, out = block[-1], []
        if last.target in start_of:
            out.append(start_of[last.target])
        falls_through = not last.ends_block() or last.is_conditional_jump()
        if falls_through and index + 1 < len(blocks):
            out.append(index + 1)
        edges.append(out)
    return edges


def dominators(edges):
    """For each block reached from the entry, the set of blocks that
    dominate it; the predecessors of each among the blocks reached."""
    reached, pending = {0}, [0]
    while pending:
        for following in edges[pending.pop()]:
            if following not in reached:
                reached.add(following)
                pending.append(following)
    predecessors = {block: [] for block in reached}
    for source in reached:
        for target in edges[source]:
            predecessors[target].append(source)
    dominated_by = {block: set(reached) for block in reached}
    dominated_by[0] = {0}
    changed = True
    while changed:
        changed = False
        for block in reached - {0}:
            new = set.intersection(*(dominated_by[p] for p in predecessors[block])) | {block}
            if new != dominated_by[block]:
                dominated_by[block], changed = new, True
    return dominated_by, predecessors


def natural_loops(edges):
    dominated_by, predecessors = dominators(edges)
    loops = {}
    for source in dominated_by:
        for header in edges[source]:
            if header in dominated_by[source]:
                body, pending = {header, source}, [source]
                while pending:
                    block = pending.pop()
                    for p in predecessors[block]:
                        if p not in body:
                            body.add(p)
                            pending.append(p)
                loops.setdefault(header, set()).update(body)
    return loops


def fullest_path(header, body, blocks, edges, count):
    """Of the simple paths once around the loop from its header, the one
    with the most packed divisions, then the most instructions."""
    best, best_key = None, None
    path, on_path = [header], {header}

    def key(p):
        instructions = [i for b in p for i in blocks[b]]
        return (sum(i.is_packed_division() for i in instructions), len(instructions))

    def walk(block):
        nonlocal best, best_key
        for following in edges[block]:
            if following == header:
                count[0] += 1
                if best is None or key(path) > best_key:
                    best, best_key = list(path), key(path)
            elif following in body and following not in on_path:
                path.append(following)
                on_path.add(following)
                walk(following)
                on_path.discard(following)
                path.pop()

    walk(header)
    return best


def read_mix(file_name):
    mix = {}
    with open(file_name) as lines:
        for line in lines:
            path, operation, number = line.split()
            mix.setdefault(path, {})[operation] = int(number)
    return mix


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.split("\n\n")[0])
    name, lanes, mix, directory = sys.argv[1], int(sys.argv[2]), read_mix(sys.argv[3]), sys.argv[4]
    blocks = basic_blocks(read_function(sys.stdin, name))
    edges = successors(blocks)
    loops = natural_loops(edges)

    def divisions(body):
        return sum(i.is_packed_division() for b in body for i in blocks[b])

    def spans(path):
        return ", ".join(f"{blocks[b][0].address:x}-{blocks[b][-1].address:x}" for b in path)

    with_division = {header: body for header, body in loops.items() if divisions(body) > 0}
    innermost = [(header, body) for header, body in with_division.items()
                 if not any(other < body for other in with_division.values())]
    found = {}
    for header, body in sorted(innermost):
        paths = [0]
        path = fullest_path(header, body, blocks, edges, paths)
        loop = [i for b in path for i in blocks[b]]
        vectors = sum(i.is_packed_division() for i in loop)
        rows = len(row_loads(loop))
        kind = "general" if rows > 0 else "near_one"
        where = (f"{name}: {kind} path, {len(loop)} instructions, {vectors} vectors, {rows} table rows, "
                 f"{sum(i.is_load() for i in loop)} loads, {sum(i.is_store() for i in loop)} stores, "
                 f"blocks {spans(path)}" + (f" (of {paths[0]} ways around the loop)" if paths[0] > 1 else ""))
        print(where, file=sys.stderr)
        if kind in found:
            sys.exit(f"kernel_loop.py: {name} has two loops of the {kind} path: the kernel's shape has changed")
        expected = mix[kind]
        checks = [
            ("table rows", rows, lanes * vectors if kind == "general" else 0, "=="),
            ("packed multiplications", sum(i.is_packed_multiplication() for i in loop),
             expected["multiplications"] * vectors, "=="),
            ("packed divisions", vectors, expected["divisions"] * vectors, "=="),
            ("packed additions and subtractions", sum(i.is_packed_addition() for i in loop),
             expected["additions"] * vectors, ">="),
            ("stores", sum(i.is_store() for i in loop), vectors, ">="),
        ]
        for what, got, wanted, relation in checks:
            if vectors == 0 or not (got == wanted if relation == "==" else got >= wanted):
                sys.exit(f"kernel_loop.py: the {kind} path cut from {name} has {got} {what} for {vectors} vectors, "
                         f"where its steps make {wanted if relation == '==' else 'at least ' + str(wanted)}: "
                         f"the cut mixes paths or the kernel's shape has changed")
        found[kind] = (vectors, loop)
    for kind in ("general", "near_one"):
        if kind not in found:
            sys.exit(f"kernel_loop.py: no loop of the {kind} path in {name}: the kernel's shape has changed")
        vectors, loop = found[kind]
        with open(os.path.join(directory, f"{kind}.s"), "w") as out:
            print(f"# One iteration of the {kind} path's loop, cut from the disassembly; every jump goes to the top.",
                  file=out)
            print("kernel_loop:", file=out)
            for instruction in loop:
                text = f"{instruction.mnemonic} kernel_loop" if instruction.is_jump() else instruction.text
                print(f"\t{text}", file=out)
        print(kind, vectors, len(loop))


if __name__ == "__main__":
    main()
