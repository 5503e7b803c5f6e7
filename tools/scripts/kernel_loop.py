#!/usr/bin/env python3
"""kernel_loop.py FUNCTION < DISASSEMBLY > LOOP.s

Cuts the pipelined loop of one batch kernel out of a disassembly
(`objdump -d --no-show-raw-insn -C`, AT&T syntax) and prints it as one
iteration in an assembly file for llvm-mca; on standard error, where it
found it. FUNCTION is the demangled name up to its parameters, e.g.
"extlog::(anonymous namespace)::log_vectors_avx512"; where the compiler
inlined that function into its caller, give the caller's name.

How the loop is found, from the code's shape alone (no marker in the
kernel):
- the function's control-flow graph (basic blocks, the edges of its jumps),
  and its natural loops (a back edge to a block that dominates its source,
  with every block that reaches the back edge without passing that block);
- the kernel's loop: the innermost natural loop with a packed division
  ((v)divpd), one a vector; the outer loop, which also takes the vectors
  that go alone, holds more than one;
- its general path, once around from the loop's header: at each
  conditional jump the way the code falls through, unless that leaves the
  loop. The compiler lays out straight the way it predicts (the likely one
  of the source, and a vector neither near 1 nor subnormal nor the last),
  and puts the others out of line.
The path holds one packed division a vector it computes (the loop takes
two vectors in turn, each begun before the other is finished: two) and at
least one store a vector, or the script stops: the kernel's shape has
changed and this rule wants a look. The vectors an iteration are printed
as a comment of the loop, "# vectors an iteration: N". As a second opinion it names the path with the most memory loads,
then the most instructions (the general path reads the table rows and the
two parts of ln 2, which the path near 1 skips), where that one differs.
"""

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


def straight_path(header, body, blocks, edges):
    """The blocks once around the loop from its header, falling through at
    each conditional jump unless that leaves the loop."""
    path, block = [header], header
    while True:
        inside = [b for b in edges[block] if b in body]
        fall_through = block + 1 if block + 1 in inside else None
        block = fall_through if fall_through is not None else inside[0]
        if block == header:
            return path
        if block in path:
            sys.exit("kernel_loop.py: the straight path circles without passing the loop's header")
        path.append(block)


def loads_and_length(path, blocks):
    instructions = [i for b in path for i in blocks[b]]
    return sum(i.is_load() for i in instructions), len(instructions)


def most_loads_path(header, body, blocks, edges):
    """Of the simple paths once around the loop, the one with the most
    memory loads, then the most instructions."""
    best = None
    path, on_path = [header], {header}

    def walk(block):
        nonlocal best
        for following in edges[block]:
            if following == header:
                if best is None or loads_and_length(path, blocks) > loads_and_length(best, blocks):
                    best = list(path)
            elif following in body and following not in on_path:
                path.append(following)
                on_path.add(following)
                walk(following)
                on_path.discard(following)
                path.pop()

    walk(header)
    return best


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[0])
    name = sys.argv[1]
    blocks = basic_blocks(read_function(sys.stdin, name))
    edges = successors(blocks)
    loops = natural_loops(edges)

    def divisions(body):
        return sum(i.is_packed_division() for b in body for i in blocks[b])

    def spans(path):
        return ", ".join(f"{blocks[b][0].address:x}-{blocks[b][-1].address:x}" for b in path)

    candidates = [(len(body), header, body) for header, body in loops.items() if divisions(body) > 0]
    if not candidates:
        sys.exit(f"kernel_loop.py: {name} has no loop with a packed division")
    _, header, body = min(candidates, key=lambda c: c[0])
    path = straight_path(header, body, blocks, edges)
    loop = [i for b in path for i in blocks[b]]
    vectors = divisions(path)
    if vectors == 0 or sum(i.is_store() for i in loop) < vectors:
        sys.exit(f"kernel_loop.py: the path found in {name} has {vectors} packed divisions and "
                 f"{sum(i.is_store() for i in loop)} stores: the kernel's shape has changed")
    print(f"{name}: {len(loop)} instructions, {sum(i.is_load() for i in loop)} loads, "
          f"{sum(i.is_store() for i in loop)} stores, blocks {spans(path)}", file=sys.stderr)
    second_opinion = most_loads_path(header, body, blocks, edges)
    if second_opinion != path:
        print(f"kernel_loop.py: note: the path with the most loads differs: blocks {spans(second_opinion)}",
              file=sys.stderr)
    print("# One iteration of the general path, cut from the disassembly; every jump goes to the top.")
    print(f"# vectors an iteration: {vectors}")
    print("kernel_loop:")
    for instruction in loop:
        text = f"{instruction.mnemonic} kernel_loop" if instruction.is_jump() else instruction.text
        print(f"\t{text}")


if __name__ == "__main__":
    main()
