"""Memory of a process tree that counts only the sharing inside the tree.

The kernel's PSS divides a page by every process on the machine that maps it, so other WebKit programs running
beside the benchmark lower the measured figure. Here a page mapped by n processes of the tree counts 1/n to
each of them, whatever else maps it: read from /proc/PID/pagemap, which gives the physical frame of every
present page (root only; the frames read as 0 otherwise)."""

import array
import os

PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
FRAME_MASK = (1 << 55) - 1


def smaps_records(pid):
    """(start, end, mapping name, {field: kB}) of every mapping of a process, from /proc/PID/smaps."""
    records = []
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                fields = line.split(None, 5)
                start, end = (int(x, 16) for x in fields[0].split("-"))
                records.append((start, end, mapping_name(fields[5].strip() if len(fields) > 5 else ""), {}))
            elif first.endswith(":") and records:
                value = line.split()[1:2]
                if value and value[0].isdigit():
                    records[-1][3][first[:-1]] = int(value[0])
    return records


def mappings(pid):
    """(start, end, name) of the mappings of a process that have resident pages."""
    return [(start, end, name) for start, end, name, fields in smaps_records(pid) if fields.get("Rss", 0) > 0]


def mapping_name(path):
    """A library by its file name; anonymous memory, heap and stacks together, other files by their folder."""
    if not path or path.startswith("[anon") or path in ("[heap]", "[stack]"):
        return "[anonymous]"
    if path.startswith("["):
        return path
    if path.startswith("/memfd:") or " (deleted)" in path:
        return "[shared memory]"
    name = os.path.basename(path)
    if ".so" in name or os.access(path, os.X_OK):
        return name
    return os.path.dirname(path) + "/*"


def frames(pid):
    """{frame: mapping name} of the present pages of a process, or None when the frames cannot be read."""
    pages = {}
    seen_frame = False
    with open("/proc/%d/pagemap" % pid, "rb") as f:
        for start, end, name in mappings(pid):
            f.seek(start // PAGE * 8)
            entries = array.array("Q")
            entries.frombytes(f.read((end - start) // PAGE * 8))
            for entry in entries:
                if entry & PRESENT:
                    frame = entry & FRAME_MASK
                    seen_frame = seen_frame or frame != 0
                    pages[frame] = name
    return pages if seen_frame or not pages else None


def tree_shared_memory(pids):
    """{pid: {mapping name: MiB}} with each page divided among the processes of `pids` that map it; None when
    /proc/PID/pagemap gives no frames (not root)."""
    per_process = {}
    for pid in pids:
        try:
            pages = frames(pid)
        except OSError:
            continue  # the process ended meanwhile
        if pages is None:
            return None
        per_process[pid] = pages
    mapped_by = {}
    for pages in per_process.values():
        for frame in pages:
            mapped_by[frame] = mapped_by.get(frame, 0) + 1
    result = {}
    for pid, pages in per_process.items():
        names = result.setdefault(pid, {})
        for frame, name in pages.items():
            names[name] = names.get(name, 0.0) + PAGE / mapped_by[frame] / 1048576.0
    return result


SMAPS_FIELDS = ("Rss", "Pss", "Private_Dirty", "Anonymous")


def smaps_by_name(pid):
    """{mapping name: {field: MiB}} of one process from /proc/PID/smaps, for the fields in SMAPS_FIELDS:
    Private_Dirty of a library is its relocated and written data, Anonymous its copy-on-write pages."""
    result = {}
    for _, _, name, fields in smaps_records(pid):
        totals = result.setdefault(name, {})
        for field in SMAPS_FIELDS:
            if field in fields:
                totals[field] = totals.get(field, 0.0) + fields[field] / 1024.0
    return result
