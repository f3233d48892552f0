#!/usr/bin/env python3
"""Mail, web and printing against the server programs people run, each started here on a free
loopback port with a configuration written here: an SMTP server library with AUTH (aiosmtpd),
a mail transfer agent as relay (exim), a web server with gzip, TLS from an authority made here,
basic authentication and redirects (nginx), and a print server with a PDF printer queue (cupsd
with cups-pdf). The real player plays publications that use them; what the publication saved
and what the servers got is checked.

Usage: real_servers.py mail|relay|web|print RIVAZE5 FOLVANE_PACK
Exit 0 passed, 1 failed, 77 skipped (the server program is not installed).
"""
import email
import email.policy
import logging
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import warnings

SKIP = 77

# The servers below want a login without TLS on purpose (the loopback only).
warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
logging.getLogger("mail.log").setLevel(logging.CRITICAL)


class Skip(Exception):
    pass


class Run:
    """A temporary folder, the player and the packer, and the checks' failures."""

    def __init__(self, player, pack):
        self.player = player
        self.pack = pack
        self.tmp = tempfile.mkdtemp(prefix="rivaze-real-")
        os.chmod(self.tmp, 0o755)  # server workers running as another user read files here
        self.failures = []
        self.cleanups = []

    def check(self, ok, what):
        print(("ok: " if ok else "FAIL: ") + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def equal(self, got, want, what):
        return self.check(got == want, f"{what}: {got!r}" + ("" if got == want else f", wanted {want!r}"))

    def close(self):
        for c in reversed(self.cleanups):
            try:
                c()
            except Exception as e:  # a cleanup that fails must not hide the result
                print(f"note: cleanup: {e}")
        shutil.rmtree(self.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def play(self, name, script, env=None, extra="", pages="NewPage=Uno\r\n"):
        """Packs a publication whose start-up script is the given lines (it saves its variables
        and exits) and plays it; returns the saved variables and the player's standard error."""
        folder = self.path(name)
        os.makedirs(folder, exist_ok=True)
        lines = list(script) + ['SaveVariables "[PubDir]result.vars"', 'Exit "" ""']
        text = f"Title={name}\r\n{extra}StartupAction=" + "\xb6".join(lines) + "\r\n" + pages
        pub = os.path.join(folder, "RUNTIME.PUB")
        with open(pub, "wb") as f:
            f.write(text.encode("cp1252"))
        pkg = os.path.join(folder, name + ".pkg")
        subprocess.run([self.pack, "build", "--package", "-o", pkg, pub], check=True, stdout=subprocess.DEVNULL)
        e = dict(os.environ)
        e.update({"FOLVANE_HEADLESS": "1", "QT_QPA_PLATFORM": "offscreen", "HOME": folder,
                  "FOLVANE_REGISTRY_DIR": os.path.join(folder, "registry")})
        for k in ("SSL_CERT_FILE", "SSL_CERT_DIR", "FOLVANE_PRINT_PDF_DIR"):
            e.pop(k, None)
        e.update(env or {})
        started = time.time()
        p = subprocess.run([self.player, "/R", pkg], cwd=folder, env=e, capture_output=True, timeout=60)
        print(f"played {name} in {time.time() - started:.1f} s", flush=True)
        err = p.stderr.decode("utf-8", "replace")
        values = {}
        try:
            with open(os.path.join(folder, "result.vars"), "rb") as f:
                for line in f.read().decode("cp1252").split("\r\n"):
                    if "=" in line:
                        k, v = line.split("=", 1)
                        values[k] = v
        except FileNotFoundError:
            self.check(False, f"{name}: the publication saved no variables (status {p.returncode})\n{err}")
        return values, err


def free_port(host="127.0.0.1"):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def wait_port(host, port, proc=None, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if proc is not None and proc.poll() is not None:
            return False
        try:
            with socket.create_connection((host, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def need(*programs):
    for p in programs:
        if not (os.path.isabs(p) and os.access(p, os.X_OK)) and shutil.which(p) is None:
            raise Skip(f"{p} is not installed (scripts/deps.sh test)")


def start(run, argv, name, **kw):
    """Starts a server process whose output goes to a log in the folder; stopped at the end."""
    log = open(run.path(name + ".log"), "wb")
    proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, **kw)

    def stop():
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        log.close()

    run.cleanups.append(stop)
    return proc


def show_log(run, name):
    try:
        with open(run.path(name + ".log"), "rb") as f:
            print(f"--- {name}.log\n" + f.read().decode("utf-8", "replace")[-3000:])
    except FileNotFoundError:
        pass


def make_authority(run):
    """A private certificate authority and a server certificate it signed for 127.0.0.1 and
    localhost; returns (authority file, certificate file, key file)."""
    need("openssl")
    d = run.path("tls")
    os.makedirs(d, exist_ok=True)
    ca_key, ca, key, csr, crt = (os.path.join(d, n) for n in ("ca.key", "ca.pem", "server.key", "server.csr",
                                                               "server.pem"))
    ext = os.path.join(d, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    q = {"check": True, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    subprocess.run(["openssl", "req", "-x509"] + ec + ["-keyout", ca_key, "-out", ca, "-days", "2",
                                                       "-subj", "/CN=RIVaze Test Authority"], **q)
    subprocess.run(["openssl", "req"] + ec + ["-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"], **q)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                    "-out", crt, "-days", "2", "-extfile", ext], **q)
    return ca, crt, key


def hashed_dir(run, ca):
    """A folder holding the authority under its subject-hash name, as SSL_CERT_DIR wants."""
    d = run.path("tls", "certs")
    os.makedirs(d, exist_ok=True)
    h = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", ca], capture_output=True, text=True,
                       check=True).stdout.strip()
    shutil.copy(ca, os.path.join(d, h + ".0"))
    return d


# ---------------------------------------------------------------------------------------------
# Mail: aiosmtpd

class Sink:
    """An aiosmtpd handler that keeps every message with its envelope and session facts."""

    def __init__(self):
        self.got = []
        self.event = threading.Event()

    async def handle_DATA(self, server, session, envelope):
        self.got.append({"from": envelope.mail_from, "to": list(envelope.rcpt_tos),
                         "options": list(envelope.mail_options), "data": envelope.original_content,
                         "ehlo": session.extended_smtp, "login": getattr(session.auth_data, "login", None)})
        self.event.set()
        return "250 OK queued"


def smtp_server(run, sink, **kw):
    from aiosmtpd.controller import Controller
    host = kw.pop("host", "127.0.0.1")
    port = kw.pop("port", None) or free_port(host)
    c = Controller(sink, hostname=host, port=port, **kw)
    c.start()
    run.cleanups.append(c.stop)
    return port


def authenticator(user, password, mechanisms=None):
    """Takes that user and password; the mechanisms tried go into the list given."""
    from aiosmtpd.smtp import AuthResult, LoginPassword

    def check(server, session, envelope, mechanism, data):
        if mechanisms is not None:
            mechanisms.append(mechanism)
        ok = isinstance(data, LoginPassword) and data.login == user.encode() and data.password == password.encode()
        return AuthResult(success=ok, handled=False, auth_data=data if ok else None)

    return check


def parsed(message_bytes):
    return email.message_from_bytes(message_bytes, policy=email.policy.default)


def test_mail(run):
    try:
        import aiosmtpd  # noqa: F401
    except ImportError:
        raise Skip("python3-aiosmtpd is not installed (scripts/deps.sh test)")
    long_line = "".join("%04d " % i for i in range(300))  # 1500 characters on one line
    text8 = "Canción de otoño: «comillas» y ñ"

    # A server that wants a login and offers LOGIN and PLAIN, and the same offering PLAIN only.
    sink_auth, sink_plain, sink_open, sink_7bit = Sink(), Sink(), Sink(), Sink()
    common = {"auth_require_tls": False, "auth_required": True, "authenticator": authenticator("ana", "secreto")}
    tried, tried_plain = [], []
    p_auth = smtp_server(run, sink_auth, **dict(common, authenticator=authenticator("ana", "secreto", tried)))
    p_plain = smtp_server(run, sink_plain, auth_exclude_mechanism=["LOGIN"],
                          **dict(common, authenticator=authenticator("ana", "secreto", tried_plain)))
    # One without AUTH (a send without credentials), one without 8BITMIME (decoding data).
    p_open = smtp_server(run, sink_open)
    p_7bit = smtp_server(run, sink_7bit, decode_data=True, **common)
    # One for texts with the characters only Windows-1252 has (curly quotes, the euro sign).
    sink_1252 = Sink()
    p_1252 = smtp_server(run, sink_1252)
    text1252 = "“Precio”: 5 € – año"

    def send(port, user, password, to, sender, subject, message, attachments="", var="e"):
        return ['SetVar "[MailServer]" "127.0.0.1"', f'SetVar "[MailPort]" "{port}"',
                f'SetVar "[MailUserID]" "{user}"', f'SetVar "[MailUserPassword]" "{password}"',
                f'SendMail "{to}" "{sender}" "{subject}" "{message}" "{attachments}" "HideProgress"',
                f'SetVar "[{var}]" "[LastError]"', 'SetVar "[LastError]" ""']

    attach = run.path("mail", "notas-año.txt")
    os.makedirs(run.path("mail"), exist_ok=True)
    with open(attach, "wb") as f:
        f.write(b"adjunto\r\n")
    script = (send(p_auth, "ana", "secreto", "Bea Gómez <bea@y.org>|c@z.org", "José Pérez <jose@x.org>",
                   "Información del € ñ", "hola|" + text8 + "|.punto", var="login")
              + send(p_auth, "ana", "mala", "bea@y.org", "jose@x.org", "S", "no debe llegar", var="refused")
              + send(p_plain, "ana", "secreto", "bea@y.org", "jose@x.org", "Plain", "por PLAIN", var="plain")
              + send(p_open, "", "", "bea@y.org", "jose@x.org", "Sin clave", "hola|" + long_line, var="open")
              + send(p_auth, "ana", "secreto", "bea@y.org", "jose@x.org", "Larga",
                     "<html><body>" + long_line + "</body></html>", attach, var="html")
              + send(p_7bit, "ana", "secreto", "bea@y.org", "jose@x.org", "Siete", text8, var="seven")
              + send(p_1252, "", "", "bea@y.org", "jose@x.org", "Euro", "uno|" + text1252, var="euro")
              + send(p_1252, "", "", "bea@y.org", "jose@x.org", "Euro HTML", "<html><body>" + text1252 +
                     "</body></html>", attach, var="euroHtml"))
    values, err = run.play("correo", script)
    denied = "¡Acceso denegado!"
    for var in ("login", "plain", "open", "html", "seven", "euro", "euroHtml"):
        run.equal(values.get(var), None, f"[LastError] after the {var} send")  # empty values are not saved
    run.equal(values.get("refused"), denied, "[LastError] of a refused login")

    # Login with LOGIN (or PLAIN) after EHLO, 8-bit text declared, header words encoded.
    run.equal(len(sink_auth.got), 2, "messages the AUTH server took (the refused one not among them)")
    if sink_auth.got:
        m = sink_auth.got[0]
        run.check(m["ehlo"] and m["login"] == b"ana", f"the login send said EHLO and logged in as ana: {m['login']}")
        run.equal(m["to"], ["bea@y.org", "c@z.org"], "envelope recipients")
        run.check("BODY=8BITMIME" in m["options"], f"8-bit text declared to a server offering 8BITMIME: {m['options']}")
        msg = parsed(m["data"])
        run.equal(str(msg["Subject"]), "Información del € ñ", "Subject decoded")
        run.equal(msg["From"].addresses[0].display_name, "José Pérez", "From display name decoded")
        run.equal(msg["To"].addresses[0].display_name, "Bea Gómez", "To display name decoded")
        run.equal(msg["Content-Transfer-Encoding"], "8Bit", "ordinary text keeps its 8-bit layout")
        body = m["data"].split(b"\r\n\r\n", 1)[1]
        # The text lines as written, then the empty line before the final dot.
        run.equal(body, ("hola\r\n" + text8 + "\r\n.punto\r\n\r\n").encode("cp1252"), "body bytes as written")
        # Latin-1 text keeps its label, and a strict reader gets the text back.
        run.equal(msg.get_content_charset(), "iso-8859-1", "the label of a Latin-1 text")
        run.equal(msg.get_content().replace("\r\n", "\n"), "hola\n" + text8 + "\n.punto\n\n",
                  "the Latin-1 text decoded by its label")
        for line in m["data"].split(b"\r\n"):
            if not run.check(len(line) <= 998, "no header line over 998 characters"):
                break
    if len(sink_auth.got) > 1:
        msg = parsed(sink_auth.got[1]["data"])
        html = [p for p in msg.walk() if p.get_content_type() == "text/html"]
        run.check(len(html) == 1 and html[0]["Content-Transfer-Encoding"] == "quoted-printable",
                  "an HTML part with a 1500-character line goes quoted-printable")
        if html:
            run.equal(html[0].get_content().rstrip("\r\n"), "<html><body>" + long_line + "</body></html>",
                      "the long HTML line decoded")
        names = [p.get_filename() for p in msg.walk() if p.get_filename()]
        run.equal(names, ["notas-año.txt"], "the attachment is there under its name")
        att = [p for p in msg.walk() if p.get_filename()]
        if att:
            run.equal(att[0].get_content(), "adjunto\r\n", "the attachment's content")
        run.check(all(len(line) <= 998 for line in sink_auth.got[1]["data"].split(b"\r\n")),
                  "no line over 998 characters in the HTML message")
    run.equal(tried, ["LOGIN", "LOGIN", "LOGIN"], "the mechanism used where LOGIN and PLAIN are offered")
    run.equal(len(sink_plain.got), 1, "messages the PLAIN-only server took")
    run.equal(tried_plain, ["PLAIN"], "the mechanism used where only PLAIN is offered")
    if sink_plain.got:
        run.equal(sink_plain.got[0]["login"], b"ana", "logged in through PLAIN")
    # Without credentials: HELO, no declarations, the long line quoted-printable.
    run.equal(len(sink_open.got), 1, "messages the server without AUTH took")
    if sink_open.got:
        m = sink_open.got[0]
        run.check(not m["ehlo"], "a send without credentials says HELO")
        run.equal(m["options"], [], "no MAIL FROM parameters after HELO")
        msg = parsed(m["data"])
        run.equal(msg["Content-Transfer-Encoding"], "quoted-printable", "a text with a long line")
        run.equal(msg.get_content().replace("\r\n", "\n").rstrip("\n"), "hola\n" + long_line, "the long line decoded")
    # Curly quotes and the euro sign are labelled Windows-1252 (their bytes are that), plain or HTML.
    run.equal(len(sink_1252.got), 2, "messages with Windows-1252 characters the server took")
    if sink_1252.got:
        msg = parsed(sink_1252.got[0]["data"])
        run.equal(msg.get_content_charset(), "windows-1252", "the label of a text with \u201c \u201d \u20ac")
        run.equal(msg.get_content().replace("\r\n", "\n").rstrip("\n"), "uno\n" + text1252,
                  "the Windows-1252 text decoded by its label")
    if len(sink_1252.got) > 1:
        msg = parsed(sink_1252.got[1]["data"])
        parts = {p.get_content_type(): p for p in msg.walk() if p.get_content_maintype() == "text"
                 and not p.get_filename()}
        if run.check("text/html" in parts and "text/plain" in parts, f"HTML and plain parts: {sorted(parts)}"):
            run.equal(parts["text/html"].get_content_charset(), "windows-1252", "the HTML part's label")
            run.equal(parts["text/html"].get_content().rstrip("\r\n"), "<html><body>" + text1252 + "</body></html>",
                      "the HTML part decoded by its label")
            run.equal(parts["text/plain"].get_content_charset(), "iso-8859-1", "the empty plain part's label")
    # A server without 8BITMIME gets 8-bit text quoted-printable, undeclared.
    run.equal(len(sink_7bit.got), 1, "messages the server without 8BITMIME took")
    if sink_7bit.got:
        m = sink_7bit.got[0]
        run.equal(m["options"], [], "no BODY parameter to a server without 8BITMIME")
        run.check(all(b < 0x80 for b in m["data"]), "only 7-bit bytes to a server without 8BITMIME")
        msg = parsed(m["data"].encode() if isinstance(m["data"], str) else m["data"])
        run.equal(msg["Content-Transfer-Encoding"], "quoted-printable", "8-bit text for a 7-bit server")
        run.equal(msg.get_content().rstrip("\r\n"), text8, "the 8-bit text decoded")
    if run.failures:
        print(err)


def test_mail_tls(run):
    """SMTP over TLS (port 465) to a server whose certificate comes from an authority that only
    SSL_CERT_FILE names: refused without it, delivered with it."""
    try:
        import aiosmtpd  # noqa: F401
    except ImportError:
        raise Skip("python3-aiosmtpd is not installed (scripts/deps.sh test)")
    ca, _, key = make_authority(run)
    sink = Sink()
    # Port 465 on an address of the loopback range of its own (the client says TLS on 465 only).
    host = None
    for last in range(50, 250, 7):
        h = f"127.0.{os.getpid() % 200 + 1}.{last}"
        try:
            with socket.socket() as s:
                s.bind((h, 465))
            host = h
            break
        except OSError:
            continue
    if host is None:
        print("note: no loopback address can take port 465 here (not root?): SMTP over TLS not tried")
        return
    # A certificate for that address, from the same authority.
    d = run.path("tls")
    ext = os.path.join(d, "ext465.cnf")
    with open(ext, "w") as f:
        f.write(f"subjectAltName=IP:{host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    crt2, csr2 = os.path.join(d, "smtps.pem"), os.path.join(d, "smtps.csr")
    q = {"check": True, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["openssl", "req", "-new", "-key", key, "-out", csr2, "-subj", f"/CN={host}"], **q)
    subprocess.run(["openssl", "x509", "-req", "-in", csr2, "-CA", ca, "-CAkey", os.path.join(d, "ca.key"),
                    "-CAcreateserial", "-out", crt2, "-days", "2", "-extfile", ext], **q)
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(crt2, key)
    smtp_server(run, sink, host=host, port=465, ssl_context=ctx, auth_require_tls=False, auth_required=True,
                authenticator=authenticator("ana", "secreto"))
    script = [f'SetVar "[MailServer]" "{host}"', 'SetVar "[MailPort]" "465"', 'SetVar "[MailUserID]" "ana"',
              'SetVar "[MailUserPassword]" "secreto"',
              'SendMail "bea@y.org" "jose@x.org" "Cifrado" "por TLS" "" "HideProgress"', 'SetVar "[e]" "[LastError]"']
    values, _ = run.play("tls_none", script)
    run.check(bool(values.get("e")), f"an authority nobody trusts is refused: {values.get('e')!r}")
    run.equal(len(sink.got), 0, "nothing delivered through an untrusted connection")
    values, err = run.play("tls_file", script, env={"SSL_CERT_FILE": ca})
    run.equal(values.get("e"), None, "[LastError] with SSL_CERT_FILE naming the authority")
    run.equal(len(sink.got), 1, "delivered over TLS with SSL_CERT_FILE")
    values, err = run.play("tls_dir", script, env={"SSL_CERT_DIR": "/nonexistent:" + hashed_dir(run, ca)})
    run.equal(values.get("e"), None, "[LastError] with SSL_CERT_DIR holding the authority")
    run.equal(len(sink.got), 2, "delivered over TLS with SSL_CERT_DIR")


# ---------------------------------------------------------------------------------------------
# Mail: exim as a relay in front of an aiosmtpd sink

EXIM_CONF = """
primary_hostname = relay.rivaze.test
keep_environment =
exim_user = {user}
exim_group = {group}
spool_directory = {dir}/spool
log_file_path = {dir}/log/%slog
pid_file_path = {dir}/exim.pid
daemon_smtp_ports = {port}
local_interfaces = <; 127.0.0.1
host_lookup =
rfc1413_hosts =
tls_advertise_hosts =
auth_advertise_hosts = *
deliver_drop_privilege = true
queue_only = false
acl_smtp_mail = acl_check_mail
acl_smtp_rcpt = acl_check_rcpt
acl_smtp_data = acl_check_data
never_users =
trusted_users = {user}

begin acl
acl_check_mail:
  accept senders = abierto@x.org
  deny message = Authentication required
       !authenticated = *
  accept
acl_check_rcpt:
  accept
acl_check_data:
  accept

begin routers
to_sink:
  driver = manualroute
  route_list = * 127.0.0.1::{sink}
  transport = to_sink
  self = send
  no_more

begin transports
to_sink:
  driver = smtp
  hosts_avoid_tls = *
  allow_localhost

begin retry
* * F,1m,10s

begin authenticators
plain:
  driver = plaintext
  public_name = PLAIN
  server_prompts = :
  server_condition = ${{if and {{{{eq{{$auth2}}{{ana}}}}{{eq{{$auth3}}{{secreto}}}}}}}}
  server_set_id = $auth2
login:
  driver = plaintext
  public_name = LOGIN
  server_prompts = Username:: : Password::
  server_condition = ${{if and {{{{eq{{$auth1}}{{ana}}}}{{eq{{$auth2}}{{secreto}}}}}}}}
  server_set_id = $auth1
"""


def test_relay(run):
    exim = shutil.which("exim4") or shutil.which("exim") or "/usr/sbin/exim4"
    need(exim)
    try:
        import aiosmtpd  # noqa: F401
    except ImportError:
        raise Skip("python3-aiosmtpd is not installed (scripts/deps.sh test)")
    import grp
    import pwd
    d = run.path("exim")
    for sub in ("spool", "log"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    # Exim never delivers as root: as root it runs as the package's own user, else as the caller.
    if os.geteuid() == 0:
        try:
            pw = pwd.getpwnam("Debian-exim")
        except KeyError:
            pw = pwd.getpwnam("nobody")
        for root, dirs, files in os.walk(d):
            os.chown(root, pw.pw_uid, pw.pw_gid)
    else:
        pw = pwd.getpwuid(os.getuid())
    sink = Sink()
    sink_port = smtp_server(run, sink)
    port = free_port()
    user, group = pw.pw_name, grp.getgrgid(pw.pw_gid).gr_name
    conf = os.path.join(d, "exim.conf")
    with open(conf, "w") as f:
        f.write(EXIM_CONF.format(user=user, group=group, dir=d, port=port, sink=sink_port))
    proc = start(run, [exim, "-C", conf, "-bdf", "-oX", str(port), "-odi"], "exim")
    if not run.check(wait_port("127.0.0.1", port, proc), "exim listens"):
        show_log(run, "exim")
        return
    long_line = "x" * 1200
    script = ['SetVar "[MailServer]" "127.0.0.1"', f'SetVar "[MailPort]" "{port}"',
              'SetVar "[MailUserID]" "ana"', 'SetVar "[MailUserPassword]" "secreto"',
              f'SendMail "bea@y.org" "José <jose@x.org>" "Año € ñ" "uno|{long_line}|ñ" "" "HideProgress"',
              'SetVar "[e1]" "[LastError]"', 'SetVar "[LastError]" ""',
              'SetVar "[MailUserPassword]" ""',
              'SendMail "bea@y.org" "jose@x.org" "Sin login" "hola" "" "HideProgress"',
              'SetVar "[e2]" "[LastError]"', 'SetVar "[LastError]" ""',
              # A sender exim lets through without login: HELO, and the long line still arrives.
              f'SendMail "bea@y.org" "abierto@x.org" "Abierto" "{long_line}|fin" "" "HideProgress"',
              'SetVar "[e3]" "[LastError]"']
    values, err = run.play("relevo", script)
    run.equal(values.get("e1"), None, "[LastError] of a logged-in send through exim")
    run.check("Authentication required" in values.get("e2", ""),
              f"exim refuses a send without login and says why: {values.get('e2')!r}")
    run.equal(values.get("e3"), None, "[LastError] of a send exim takes without login")
    end = time.time() + 15
    while len(sink.got) < 2 and time.time() < end and values.get("e1") is None:
        time.sleep(0.05)
    # exim takes a message with a line over 998 characters and only fails to pass it on: the
    # final server must get both.
    bounces = [m for m in sink.got if m["from"] in ("", "<>")]
    run.equal(len(bounces), 0, "bounces exim sent back")
    sink.got = [m for m in sink.got if m not in bounces]
    got = {m["from"]: m for m in sink.got}
    if run.check("abierto@x.org" in got, "exim passed on the message sent without login"):
        msg = parsed(got["abierto@x.org"]["data"])
        run.equal(msg.get_content().replace("\r\n", "\n").rstrip("\n"), long_line + "\nfin",
                  "its long line after the relay")
    sink.got = [m for m in sink.got if m["from"] != "abierto@x.org"]
    if not run.equal(len(sink.got), 1, "logged-in messages exim relayed to the final server"):
        with open(os.path.join(d, "log", "mainlog"), "rb") as f:
            print(f.read().decode("utf-8", "replace")[-3000:])
        print(err)
        return
    msg = parsed(sink.got[0]["data"])
    run.equal(str(msg["Subject"]), "Año € ñ", "Subject after the relay")
    run.equal(msg["From"].addresses[0].display_name, "José", "From name after the relay")
    run.equal(msg.get_content().replace("\r\n", "\n").rstrip("\n"), "uno\n" + long_line + "\nñ",
              "the text with its long line after the relay")


# ---------------------------------------------------------------------------------------------
# Web: nginx

NGINX_CONF = """
{user}
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log warn;
events {{ worker_connections 64; }}
http {{
  access_log {dir}/access.log;
  client_body_temp_path {dir}/body;
  proxy_temp_path {dir}/proxy;
  fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi;
  scgi_temp_path {dir}/scgi;
  types {{ text/plain txt; text/html html; application/octet-stream bin; }}
  default_type application/octet-stream;
  gzip on;
  gzip_min_length 20;
  gzip_types text/plain application/octet-stream;
  server {{
    listen 127.0.0.1:{port};
    listen 127.0.0.1:{tls} ssl;
    ssl_certificate {crt};
    ssl_certificate_key {key};
    root {dir}/www;
    location /privado/ {{ auth_basic "Privado"; auth_basic_user_file {dir}/htpasswd; }}
    location = /viejo.txt {{ return 301 /datos.txt; }}
    location = /otra-vez {{ return 302 /privado/hoja.txt; }}
    location = /a-cifrado {{ return 301 https://127.0.0.1:{tls}/datos.txt; }}
  }}
}}
"""


def test_web(run):
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    need(nginx, "openssl")
    ca, crt, key = make_authority(run)
    d = run.path("nginx")
    os.makedirs(os.path.join(d, "www", "privado"), exist_ok=True)
    data = "".join(f"línea {i:06d} del archivo de datos\n" for i in range(6000)).encode("cp1252")
    with open(os.path.join(d, "www", "datos.txt"), "wb") as f:
        f.write(data)
    with open(os.path.join(d, "www", "privado", "hoja.txt"), "wb") as f:
        f.write(b"contenido privado " * 10)
    hashed = subprocess.run(["openssl", "passwd", "-apr1", "secreto"], capture_output=True, text=True,
                            check=True).stdout.strip()
    with open(os.path.join(d, "htpasswd"), "w") as f:
        f.write(f"ana:{hashed}\n")
    port, tls = free_port(), free_port()
    conf = os.path.join(d, "nginx.conf")
    with open(conf, "w") as f:
        f.write(NGINX_CONF.format(user="user root;" if os.geteuid() == 0 else "", dir=d, port=port, tls=tls,
                                  crt=crt, key=key))
    proc = start(run, [nginx, "-p", d, "-c", conf, "-e", os.path.join(d, "error.log"), "-g", "daemon off;"],
                 "nginx")
    if not (run.check(wait_port("127.0.0.1", port, proc), "nginx listens")
            and wait_port("127.0.0.1", tls, proc)):
        show_log(run, "nginx")
        return
    # The server does gzip what a client accepts gzipped: the fault needs that.
    probe = subprocess.run(["curl", "-s", "-o", "/dev/null", "-D", "-", "-H", "Accept-Encoding: gzip",
                            f"http://127.0.0.1:{port}/datos.txt"], capture_output=True, text=True) \
        if shutil.which("curl") else None
    if probe is not None and probe.returncode == 0:
        run.check("gzip" in probe.stdout.lower(), "nginx answers gzipped to a client that accepts it")
    http, https = f"http://127.0.0.1:{port}", f"https://127.0.0.1:{tls}"
    size = str(len(data))
    script = [
        f'InternetFileSize "{http}/datos.txt" "[size]" ""', 'SetVar "[sizeError]" "[LastError]"',
        f'InternetFileExists "{http}/datos.txt" "[exists]" ""',
        f'DownloadFile "{http}/datos.txt" "[PubDir]bajado.txt" "HideProgress"',
        'SetVar "[downloadError]" "[LastError]"', 'SetVar "[progress]" "[DownloadProgress]"',
        f'InternetGet "{http}/viejo.txt" "[moved]" "HideProgress"',
        'StrLen "[moved]" "[movedLength]"',
        f'InternetFileExists "{http}/no-esta.txt" "[missing]" ""', 'SetVar "[missingError]" "[LastError]"',
        f'InternetFileSize "{http}/no-esta.txt" "[missingSize]" ""', 'SetVar "[missingSizeError]" "[LastError]"',
        f'InternetGet "{http}/privado/hoja.txt" "[noLogin]" "HideProgress"', 'SetVar "[noLoginError]" "[LastError]"',
        'SetVar "[HTTPUserID]" "ana"', 'SetVar "[HTTPUserPassword]" "secreto"',
        f'InternetGet "{http}/otra-vez" "[withLogin]" "HideProgress"',
        'SetVar "[HTTPUserID]" ""', 'SetVar "[HTTPUserPassword]" ""',
        f'InternetFileSize "{https}/datos.txt" "[tlsSize]" ""', 'SetVar "[tlsError]" "[LastError]"',
        f'InternetFileExists "{https}/datos.txt" "[tlsExists]" ""',
        f'DownloadFile "{https}/datos.txt" "[PubDir]cifrado.txt" "HideProgress"',
        'SetVar "[tlsDownloadError]" "[LastError]"',
        f'DownloadFile "{http}/a-cifrado" "[PubDir]redirigido.txt" "HideProgress"',
        'SetVar "[redirectError]" "[LastError]"',
        f'InternetFileSize "{http}/a-cifrado" "[redirectSize]" ""',
    ]
    # The size behind a redirect, asked often: the answer must be the final page's every time
    # (the network library may hand over both answers' headers joined).
    repeats = 20
    script += [f'InternetFileSize "{http}/viejo.txt" "[movedSize{i}]" ""' for i in range(repeats)]
    for name, env in (("web_file", {"SSL_CERT_FILE": ca}), ("web_dir", {"SSL_CERT_DIR": hashed_dir(run, ca)}),
                      ("web_none", {})):
        values, err = run.play(name, script, env=env)
        run.equal(values.get("size"), size, f"{name}: InternetFileSize of a file nginx gzips")
        run.equal(values.get("sizeError"), None, f"{name}: no error for the size")
        run.equal(values.get("exists"), "True", f"{name}: InternetFileExists of a file nginx gzips")
        run.equal(values.get("downloadError"), None, f"{name}: [LastError] of the download")
        run.equal(values.get("progress"), "100", f"{name}: [DownloadProgress] after the download")
        try:
            with open(run.path(name, "bajado.txt"), "rb") as f:
                run.check(f.read() == data, f"{name}: the downloaded file equals the served one")
        except FileNotFoundError:
            run.check(False, f"{name}: the downloaded file is there")
        run.equal(values.get("movedLength"), size, f"{name}: a redirected page read whole")
        run.equal(sorted({values.get(f"movedSize{i}") for i in range(repeats)}), [size],
                  f"{name}: InternetFileSize behind a redirect, {repeats} times")
        run.equal(values.get("missing"), "False", f"{name}: InternetFileExists of a missing file")
        run.equal(values.get("missingError"), None, f"{name}: no error text for a missing file's existence")
        run.equal(values.get("missingSize"), "-1", f"{name}: size of a missing file")
        run.equal(values.get("missingSizeError"), "404 Not Found", f"{name}: error of a missing file's size")
        run.equal(values.get("noLogin"), None, f"{name}: nothing read without a login")
        run.equal(values.get("noLoginError"), "401 Unauthorized", f"{name}: a page behind basic authentication")
        run.equal(values.get("withLogin"), "contenido privado " * 10, f"{name}: redirected into the private page")
        if name == "web_none":
            run.equal(values.get("tlsSize"), "-1", "without the authority: no size over TLS")
            run.check(bool(values.get("tlsError")), f"without the authority: an error: {values.get('tlsError')!r}")
            run.equal(values.get("tlsExists"), "False", "without the authority: the file does not exist over TLS")
            run.check(not os.path.exists(run.path(name, "cifrado.txt")), "without the authority: nothing saved")
            run.check(bool(values.get("redirectError")) and not values["redirectError"].startswith("301"),
                      f"without the authority: the TLS failure after a redirect: {values.get('redirectError')!r}")
            run.check(not os.path.exists(run.path(name, "redirigido.txt")),
                      "without the authority: nothing saved after a redirect to TLS")
        else:
            run.equal(values.get("tlsSize"), size, f"{name}: InternetFileSize over TLS")
            run.equal(values.get("tlsError"), None, f"{name}: no error over TLS")
            run.equal(values.get("tlsExists"), "True", f"{name}: InternetFileExists over TLS")
            run.equal(values.get("tlsDownloadError"), None, f"{name}: download over TLS")
            try:
                with open(run.path(name, "cifrado.txt"), "rb") as f:
                    run.check(f.read() == data, f"{name}: the file downloaded over TLS")
            except FileNotFoundError:
                run.check(False, f"{name}: the file downloaded over TLS is there")
            # A plain address the server sends on to TLS trusts the same authorities.
            run.equal(values.get("redirectError"), None, f"{name}: download redirected from http to https")
            run.equal(values.get("redirectSize"), size, f"{name}: InternetFileSize redirected to https")
            try:
                with open(run.path(name, "redirigido.txt"), "rb") as f:
                    run.check(f.read() == data, f"{name}: the file downloaded through the redirect to TLS")
            except FileNotFoundError:
                run.check(False, f"{name}: the file downloaded through the redirect to TLS is there")
        if run.failures:
            print(err)
            show_log(run, "nginx")


# ---------------------------------------------------------------------------------------------
# Printing: cupsd with a cups-pdf queue as the default

CUPS_FILES = """
ServerRoot {dir}/conf
RequestRoot {dir}/spool
CacheDir {dir}/cache
StateDir {dir}/state
TempDir {dir}/tmp
ErrorLog {dir}/log/error_log
AccessLog {dir}/log/access_log
PageLog {dir}/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
FileDevice No
User lp
Group lp
SystemGroup root
Sandboxing Relaxed
"""

CUPSD_CONF = """
Listen 127.0.0.1:{port}
Listen {dir}/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    AuthType None
    Order deny,allow
  </Limit>
</Policy>
"""

# Where cups-pdf writes a queue's files: its configuration for a named instance is looked up
# beside the system's own, so this one file goes there for the length of the test.
CUPS_PDF_CONF = "/etc/cups/cups-pdf-{name}.conf"


def test_print(run):
    for p in ("/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat", "/usr/lib/cups/backend/cups-pdf"):
        need(p)
    if os.geteuid() != 0:
        raise Skip("a private print server with the cups-pdf backend needs root (as CI runs)")
    d = run.path("cups")
    for sub in ("conf", "conf/ppd", "spool", "cache", "state", "tmp", "log", "pdf"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    os.chmod(os.path.join(d, "tmp"), 0o1777)
    os.chmod(os.path.join(d, "pdf"), 0o1777)
    port = free_port()
    files, conf = os.path.join(d, "cups-files.conf"), os.path.join(d, "conf", "cupsd.conf")
    with open(files, "w") as f:
        f.write(CUPS_FILES.format(dir=d))
    with open(conf, "w") as f:
        f.write(CUPSD_CONF.format(dir=d, port=port))
    name = f"rivaze{os.getpid()}"
    pdf_conf = CUPS_PDF_CONF.format(name=name)
    with open(pdf_conf, "w") as f:
        f.write(f"Out {d}/pdf\nAnonDirName {d}/pdf\nLabel 0\nUserUMask 0000\nGrp root\nLog {d}/log\nLogType 3\n")
    run.cleanups.append(lambda: os.remove(pdf_conf))
    proc = start(run, ["/usr/sbin/cupsd", "-f", "-c", conf, "-s", files], "cupsd")
    if not run.check(wait_port("127.0.0.1", port, proc), "cupsd listens"):
        show_log(run, "cupsd")
        return
    server = f"127.0.0.1:{port}"
    queue = "RIVaze_PDF"
    for args in (["-p", queue, "-E", "-v", f"cups-pdf:/{name}", "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"],
                 ["-d", queue]):
        r = subprocess.run(["/usr/sbin/lpadmin", "-h", server] + args, capture_output=True, text=True)
        if not run.check(r.returncode == 0, f"lpadmin {' '.join(args[:2])}: {r.stderr.strip()}"):
            return
    r = subprocess.run(["/usr/bin/lpstat", "-h", server, "-d"], capture_output=True, text=True)
    run.check(queue in r.stdout, f"the PDF queue is the default: {r.stdout.strip()}")
    script = ['PrintPage "All" ""', 'SetVar "[printError]" "[LastError]"']
    values, err = run.play("impreso", script, env={"CUPS_SERVER": server},
                           extra="BYPASSPRINTDLG=Yes\r\n",
                           pages="NewPage=Uno\r\nPageColor=255\r\nNewPage=Dos\r\nPageColor=65280\r\n")
    # Two pages, two jobs; each comes out as a PDF file of the queue once the job is done.
    end = time.time() + 20
    pdfs = []
    while time.time() < end:
        pending = subprocess.run(["/usr/bin/lpstat", "-h", server, "-o"], capture_output=True, text=True).stdout
        pdfs = [os.path.join(dp, f) for dp, _, fs in os.walk(os.path.join(d, "pdf")) for f in fs
                if f.endswith(".pdf")]
        if len(pdfs) >= 2 and not pending.strip():
            break
        time.sleep(0.1)
    run.equal(values.get("printError"), None, "[LastError] after printing")
    run.check("El trabajo se guarda en" not in err, "the jobs went to the print server, not to a PDF of the player")
    if not run.equal(len(pdfs), 2, "PDF files the queue wrote"):
        print(err)
        show_log(run, "cupsd")
        for n in os.listdir(os.path.join(d, "log")):
            with open(os.path.join(d, "log", n), "rb") as f:
                print(f"--- {n}\n" + f.read().decode("utf-8", "replace")[-3000:])
        return
    # The page the job names is on the paper: Uno red, Dos green (the page colours).
    for title, colour in (("Uno", (255, 0, 0)), ("Dos", (0, 255, 0))):
        found = [p for p in pdfs if os.path.basename(p).startswith(title)]
        if not run.equal(len(found), 1, f"one PDF for the page {title}"):
            continue
        with open(found[0], "rb") as f:
            run.equal(f.read(5), b"%PDF-", f"{os.path.basename(found[0])} is a PDF")
        if shutil.which("pdftoppm"):
            share = page_share(found[0], colour)
            run.check(share > 0.2, f"the page {title} is on the paper in its colour ({share:.0%} of it)")


def page_share(pdf, colour):
    """The share of a PDF's first page (drawn small) that has about that colour."""
    ppm = subprocess.run(["pdftoppm", "-r", "10", "-f", "1", "-l", "1", pdf], capture_output=True).stdout
    if not ppm.startswith(b"P6"):
        return 0.0
    # P6 <w> <h> <max> then the pixels.
    parts = ppm.split(maxsplit=4)
    w, h, pixels = int(parts[1]), int(parts[2]), parts[4]
    near = sum(1 for i in range(0, w * h * 3, 3)
               if all(abs(pixels[i + k] - colour[k]) < 40 for k in range(3)))
    return near / max(1, w * h)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    which, player, pack = sys.argv[1:]
    tests = {"mail": [test_mail, test_mail_tls], "relay": [test_relay], "web": [test_web], "print": [test_print]}
    run = Run(os.path.abspath(player), os.path.abspath(pack))
    started = time.time()
    try:
        for t in tests[which]:
            t(run)
    except Skip as s:
        print(f"SKIP: {s}")
        return SKIP
    finally:
        run.close()
    print(f"{which}: {len(run.failures)} failure(s) in {time.time() - started:.1f} s")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
