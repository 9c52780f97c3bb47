"""The processor a Windows executable is built for, as its PE header names
it: the Machine field of the file header that follows the "PE\\0\\0"
signature, whose offset the MZ header gives at 0x3C."""

# The Machine values of the two builds, by the names the builds go by.
PROCESSORS = {0x14C: "i686", 0x8664: "x86_64"}
HEADERS = 4096  # enough of the file for both headers


def machine(image):
    """The Machine field of `image` (the executable's first bytes), or None
    when they are not those of a PE executable."""
    if len(image) < 0x40 or image[:2] != b"MZ":
        return None
    pe = int.from_bytes(image[0x3C:0x40], "little")
    if image[pe:pe + 4] != b"PE\0\0" or len(image) < pe + 6:
        return None
    return int.from_bytes(image[pe + 4:pe + 6], "little")


def processor(image):
    """"i686", "x86_64", "machine 0x..." for another processor, or
    "not a PE executable"."""
    found = machine(image)
    if found is None:
        return "not a PE executable"
    return PROCESSORS.get(found, "machine 0x%x" % found)


def file_processor(path):
    """processor() of the executable at `path`."""
    with open(path, "rb") as f:
        return processor(f.read(HEADERS))
