#!/usr/bin/env python3
"""Leaves on this machine what the local VAZ manager extension's installer
leaves on a user's, so that the hub's stand-alone ("Local") mode can start
its servers:

- the extension's settings, "Settings.ini" of the folder
  3DAvaviLocalDMUManagerX64 in the all-users data folder (/var/lib when it
  is writable, else $XDG_DATA_HOME or ~/.local/share: the hub's own rule),
  with the keys localserver/pgport, elasticport, version and serverPath;
- the server folder that serverPath names (servers/ beside the settings):
  postgresql-15, a PostgreSQL 15 tree of the user's own, and the search
  node: jdk1.8.0_222/bin/java, the launcher that the hub starts as the
  node's Java runtime (es_standin_node.py), serving the project's search
  stand-in installed in elasticsearch-6.8.23/lib.

PostgreSQL finds its share and library folders from where its own program
lies, symbolic links resolved, and loads extensions from there only. The
tree lays the system's installation out again under postgresql-15:
lib/postgresql/15/bin holds copies of the system's programs (bin links to
it, where the hub looks), share/postgresql/15 and lib/postgresql/15/lib
link the system's files one by one, and beside them the project's
extensions (platform/pgextensions: the .control and .sql files, and the
module of each, <name>.so, when the build made one). The tree is brought
up to date on every run: what is missing, stale or not ours is made again.
Nothing is ever written through a link: a folder of the tree that is a
link (an older setup's postgresql-15 named the system's folder itself) is
replaced by a folder.

    local_servers_setup.py [--build FOLDER]
        prepare, then print the settings file's path; FOLDER is the build
        tree whose extension modules the server offers (default build/dev
        of this checkout, when there is one)

    local_servers_setup.py     prepare, then print the settings file's path

Safe to run again: a settings file that is up to date is left as it is; one
of an older version keeps everything but the version and the server folder,
which follow the installation; one of a newer version is left alone, and so
is a server folder that the settings do not name. A file
is only ever written whole under a temporary name, then renamed over the old
one. Nothing written here holds a credential: the local cluster's superuser
is made by the hub itself on first use, in a file only its user may read.
Exits 0 when all is in place, 1 with one line saying what failed otherwise.
"""
import argparse
import filecmp
import os
import pwd
import random
import re
import socket
import stat
import sys
import tempfile

VERSION = "6.0.0"
MANAGER_FOLDER = "3DAvaviLocalDMUManagerX64"
POSTGRES_MAJOR = "15"
POSTGRES = "/usr/lib/postgresql/" + POSTGRES_MAJOR
POSTGRES_SHARE = "/usr/share/postgresql/" + POSTGRES_MAJOR
POSTGRES_TREE = "postgresql-" + POSTGRES_MAJOR
NODE_HOME = "elasticsearch-6.8.23"
NODE_RUNTIME = os.path.join("jdk1.8.0_222", "bin", "java")
TOOLS = os.path.dirname(os.path.abspath(__file__))
EXTENSIONS = os.path.join(os.path.dirname(TOOLS), "platform", "pgextensions")
DEFAULT_BUILD = os.path.join(os.path.dirname(TOOLS), "build", "dev")
# The search stand-in's modules, installed into the node's home.
STANDIN_MODULES = ("es_standin.py", "es_standin_run.py", "httpkit_test_server.py")
# Ports are taken below the kernel's range for outgoing connections, so that
# no client socket holds one when the servers start.
PORT_RANGE = (20000, 32000)


class SetupError(Exception):
    pass


def all_users_data_folder():
    """qzDirUtils::GetCommonAppDataFolderUtf8: /var/lib when writable, else
    the user's data folder."""
    if os.access("/var/lib", os.W_OK):
        return "/var/lib"
    value = os.environ.get("XDG_DATA_HOME", "")
    if value.startswith("/"):
        return value.rstrip("/") or "/"
    home = os.environ.get("HOME", "")
    if not home.startswith("/"):
        home = pwd.getpwuid(os.getuid()).pw_dir
    if not home.startswith("/"):
        raise SetupError("no home folder: set HOME")
    return home.rstrip("/") + "/.local/share"


def write_whole(path, data, mode):
    """Writes data (bytes) as the file path: a temporary file in the same
    folder, synced, then renamed over whatever was there."""
    folder = os.path.dirname(path)
    fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
            out.flush()
            os.fchmod(out.fileno(), mode)
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
    directory = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(directory)
    finally:
        os.close(directory)


def install_file(path, data, mode):
    """Our file at path, written when missing or different; True when written."""
    try:
        with open(path, "rb") as current:
            if current.read() == data and stat.S_IMODE(os.stat(path).st_mode) == mode:
                return False
    except FileNotFoundError:
        pass
    write_whole(path, data, mode)
    return True


def real_folder(root, *parts):
    """root/parts as real folders, made when missing: a component that is a
    link is replaced by an empty folder, never followed. Returns the path."""
    path = root
    for part in ("",) + parts:
        path = os.path.join(path, part) if part else path
        try:
            mode = os.lstat(path).st_mode
        except FileNotFoundError:
            os.mkdir(path, 0o755)
            continue
        if stat.S_ISLNK(mode):
            os.unlink(path)
            os.mkdir(path, 0o755)
        elif not stat.S_ISDIR(mode):
            raise SetupError("%s is in the way of the server folder: remove it" % path)
    return path


def temporary_name(path):
    return os.path.join(os.path.dirname(path), ".%s.%d.new" % (os.path.basename(path), os.getpid()))


def remove_entry(path):
    if os.path.isdir(path) and not os.path.islink(path):
        for entry in os.listdir(path):
            remove_entry(os.path.join(path, entry))
        os.rmdir(path)
    else:
        os.unlink(path)


def install_link(path, target):
    """path a symbolic link to target; a link made whole beside it, then
    renamed over whatever was there."""
    if os.path.islink(path) and os.readlink(path) == target:
        return
    temporary = temporary_name(path)
    if os.path.lexists(temporary):
        os.unlink(temporary)
    os.symlink(target, temporary)
    if os.path.isdir(path) and not os.path.islink(path):
        remove_entry(path)
    os.replace(temporary, path)


def install_copy(path, source):
    """path a copy of the program source, byte for byte (a package update
    may keep a program's size and time: the bytes decide; its time is kept
    all the same); made whole beside it, then renamed into place."""
    wanted = os.stat(source)
    try:
        current = os.lstat(path)
        if (stat.S_ISREG(current.st_mode) and current.st_size == wanted.st_size and
                stat.S_IMODE(current.st_mode) == 0o755 and filecmp.cmp(path, source, shallow=False)):
            return
    except FileNotFoundError:
        pass
    temporary = temporary_name(path)
    if os.path.lexists(temporary):
        os.unlink(temporary)
    try:
        with open(source, "rb") as reader, open(temporary, "xb") as writer:
            while True:
                chunk = reader.read(1 << 20)
                if not chunk:
                    break
                writer.write(chunk)
            writer.flush()
            os.fchmod(writer.fileno(), 0o755)
            os.utime(writer.fileno(), ns=(wanted.st_atime_ns, wanted.st_mtime_ns))
        if os.path.isdir(path) and not os.path.islink(path):
            remove_entry(path)
        os.replace(temporary, path)
    except BaseException:
        if os.path.lexists(temporary):
            os.unlink(temporary)
        raise


def sync_folder(folder, entries):
    """folder holding exactly entries, {name: ("link", target), ("copy",
    source) or ("folder", None), a real folder left as it is}: anything else
    in it goes."""
    for name in os.listdir(folder):
        if name not in entries:
            remove_entry(os.path.join(folder, name))
    for name, (kind, origin) in sorted(entries.items()):
        path = os.path.join(folder, name)
        if kind == "copy":
            install_copy(path, origin)
        elif kind == "link":
            install_link(path, origin)
        else:
            real_folder(folder, name)


def system_entries(folder, leave_out=()):
    return {name: ("link", os.path.join(folder, name)) for name in os.listdir(folder) if name not in leave_out}


def project_extensions(build):
    """The project's extension files, {name: path}: the .control and .sql
    files of its sources, and the module <name>.so of each extension that
    the build tree made (in its folder of server modules, lib/postgresql,
    in its program folder or under its platform/pgextensions)."""
    files, modules = {}, {}
    if os.path.isdir(EXTENSIONS):
        for name in sorted(os.listdir(EXTENSIONS)):
            if name.endswith((".control", ".sql")):
                files[name] = os.path.join(EXTENSIONS, name)
    wanted = {name[:-len(".control")] + ".so" for name in files if name.endswith(".control") and "--" not in name}
    if build:
        folders = [os.path.join(build, "lib", "postgresql"), os.path.join(build, "bin")]
        for top, _, _ in os.walk(os.path.join(build, "platform", "pgextensions")):
            folders.append(top)
        for folder in folders:
            for name in sorted(wanted - set(modules)):
                if os.path.isfile(os.path.join(folder, name)):
                    modules[name] = os.path.join(os.path.abspath(folder), name)
    return files, modules


def prepare_postgres_tree(server, build):
    """server/postgresql-15 laid out as the system's installation, with the
    project's extensions beside the system's."""
    for program in ("initdb", "pg_ctl", "postgres"):
        if not os.access(os.path.join(POSTGRES, "bin", program), os.X_OK):
            raise SetupError("PostgreSQL %s is not installed in %s (Debian package postgresql-%s, "
                             "which tools/install-deps.sh installs)" % (POSTGRES_MAJOR, POSTGRES, POSTGRES_MAJOR))
    if not os.path.isdir(os.path.join(POSTGRES_SHARE, "extension")):
        raise SetupError("PostgreSQL %s has no share folder %s" % (POSTGRES_MAJOR, POSTGRES_SHARE))
    tree = real_folder(server, POSTGRES_TREE)
    versioned = ("lib", "postgresql", POSTGRES_MAJOR)
    sync_folder(tree, {"bin": ("link", os.path.join(*versioned, "bin")), "lib": ("folder", None),
                       "share": ("folder", None)})
    programs = {}
    for name in os.listdir(os.path.join(POSTGRES, "bin")):
        source = os.path.join(POSTGRES, "bin", name)
        if os.path.islink(source):
            programs[name] = ("link", os.readlink(source))  # postmaster, beside its program
        elif os.path.isfile(source):
            programs[name] = ("copy", source)
    sync_folder(real_folder(tree, *versioned, "bin"), programs)
    files, modules = project_extensions(build)
    libraries = system_entries(os.path.join(POSTGRES, "lib"))
    libraries.update({name: ("link", path) for name, path in modules.items()})
    sync_folder(real_folder(tree, *versioned, "lib"), libraries)
    share = real_folder(tree, "share", "postgresql", POSTGRES_MAJOR)
    entries = system_entries(POSTGRES_SHARE, ("extension",))
    entries["extension"] = ("folder", None)
    sync_folder(share, entries)
    extensions = system_entries(os.path.join(POSTGRES_SHARE, "extension"))
    extensions.update({name: ("link", path) for name, path in files.items()})
    sync_folder(os.path.join(share, "extension"), extensions)
    if not os.access(os.path.join(tree, "bin", "pg_ctl"), os.X_OK):
        raise SetupError("%s holds no PostgreSQL programs (bin/pg_ctl)" % tree)


def prepare_server_folder(server, build):
    real_folder(server)
    prepare_postgres_tree(server, build)
    node_lib = real_folder(server, NODE_HOME, "lib")
    real_folder(server, NODE_HOME, "bin")
    runtime = real_folder(server, *os.path.dirname(NODE_RUNTIME).split(os.sep))
    for module in STANDIN_MODULES:
        with open(os.path.join(TOOLS, module), "rb") as source:
            install_file(os.path.join(node_lib, module), source.read(), 0o644)
    with open(os.path.join(TOOLS, "es_standin_node.py"), "rb") as source:
        install_file(os.path.join(runtime, os.path.basename(NODE_RUNTIME)), source.read(), 0o755)


# --- The settings file, in the INI form the hub reads with QSettings: its
# other lines, sections and keys are kept as they are.

SECTION = "localserver"


def version_tuple(text):
    """A version "a.b.c" as numbers, None when it is not one."""
    if not re.fullmatch(r"\d{1,9}(\.\d{1,9})*", text or ""):
        return None
    return tuple(int(part) for part in text.split("."))


def unquote(value):
    value = value.strip()
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return re.sub(r"\\(.)", r"\1", value[1:-1])
    return value


def quote(value):
    # Quoted, so that a comma in a path does not make the value a list.
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def read_section(lines):
    values, inside = {}, False
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("["):
            inside = stripped == "[" + SECTION + "]"
        elif inside and "=" in stripped and not stripped.startswith(";"):
            key, _, value = stripped.partition("=")
            values[key.strip()] = unquote(value)
    return values


def with_values(lines, changes):
    """lines with the keys of changes set in the section; a key it lacks is
    added after the section's last line (or in a new section at the end)."""
    out, inside, done, seen_section, last = [], False, set(), False, 0

    def add_missing():
        missing = ["%s=%s\n" % (k, v) for k, v in changes.items() if k not in done]
        out[last:last] = missing
        done.update(changes)

    for line in lines:
        line = line if line.endswith("\n") else line + "\n"
        stripped = line.strip()
        if stripped.startswith("["):
            if inside:
                add_missing()
            inside = stripped == "[" + SECTION + "]"
            seen_section |= inside
        elif inside and "=" in stripped and not stripped.startswith(";"):
            key = stripped.partition("=")[0].strip()
            if key in changes:
                line = "%s=%s%s" % (key, changes[key], "\r\n" if line.endswith("\r\n") else "\n")
                done.add(key)
        out.append(line)
        if inside and stripped:
            last = len(out)
    if inside:
        add_missing()
    elif not seen_section:
        if out and out[-1].strip():
            out.append("\n")
        out.append("[%s]\n" % SECTION)
        out.extend("%s=%s\n" % (k, v) for k, v in changes.items())
    return out


def port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def free_port(taken):
    for _ in range(200):
        port = random.randrange(*PORT_RANGE)
        if port not in taken and port_is_free(port):
            return port
    raise SetupError("no free port between %d and %d" % PORT_RANGE)


def port_value(text):
    return int(text) if re.fullmatch(r"\d{1,5}", text or "") and 0 < int(text) < 65536 else 0


def read_settings(path):
    """The settings file's lines, None when there is none. Bytes that are not
    UTF-8 (a file edited in another encoding) and line ends come back as they
    were when the lines are written again."""
    try:
        with open(path, encoding="utf-8", errors="surrogateescape", newline="") as current:
            return current.readlines()
    except FileNotFoundError:
        return None


def settings_changes(values, server):
    """The keys that the settings of `values` need set, None when they are
    kept, with what is done in words."""
    version = version_tuple(values.get("version"))
    pg, elastic = port_value(values.get("pgport")), port_value(values.get("elasticport"))
    if version is not None and version > version_tuple(VERSION):
        return None, "kept (version %s is newer than the hub's %s)" % (values["version"], VERSION)
    # The hub compares the text.
    up_to_date = values.get("version") == VERSION
    if up_to_date and pg and elastic and values.get("serverPath"):
        return None, "kept"
    changes = {}
    if not pg:
        pg = free_port({elastic})
        changes["pgport"] = str(pg)
    if not elastic:
        changes["elasticport"] = str(free_port({pg}))
    if not up_to_date:
        changes["version"] = VERSION
    # An older installation's server folder holds that installation's servers.
    if not up_to_date or not values.get("serverPath"):
        changes["serverPath"] = quote(server)
    return changes, "updated (%s)" % ", ".join(sorted(changes))


def prepare(settings, server, build):
    """Brings the settings and, when they name it, the server folder up to
    date; returns what was done to the settings, in words. The server folder
    is made before the settings name it; a server folder that the settings
    kept do not name is another installation's and is left alone."""
    lines = read_settings(settings)
    values = read_section(lines or [])
    changes, outcome = settings_changes(values, server)
    named = server if changes and "serverPath" in changes else values.get("serverPath")
    if named == server:
        prepare_server_folder(server, build)
    if changes is None:
        return outcome
    # A settings file that is a link: the file it names is updated.
    target = os.path.realpath(settings)
    mode = stat.S_IMODE(os.stat(target).st_mode) if lines is not None else 0o644
    text = "".join(with_values(lines or [], changes))
    write_whole(target, text.encode("utf-8", errors="surrogateescape"), mode)
    return "written" if lines is None else outcome


def main():
    parser = argparse.ArgumentParser(description="Prepares the hub's local servers.")
    parser.add_argument("--build", help="the build tree whose extension modules the server offers")
    arguments = parser.parse_args()
    build = arguments.build or (DEFAULT_BUILD if os.path.isdir(DEFAULT_BUILD) else None)
    try:
        folder = os.path.join(all_users_data_folder(), MANAGER_FOLDER)
        os.makedirs(folder, mode=0o755, exist_ok=True)
        settings = os.path.join(folder, "Settings.ini")
        outcome = prepare(settings, os.path.join(folder, "servers"), build)
    except SetupError as error:
        print("local servers: %s" % error, file=sys.stderr)
        return 1
    except OSError as error:
        print("local servers: %s%s" % (error.strerror, ": " + error.filename if error.filename else ""),
              file=sys.stderr)
        return 1
    print("local servers: settings %s in %s" % (outcome, settings))
    return 0


if __name__ == "__main__":
    sys.exit(main())
