// A custom action of the Windows Installer package: ends running copies of autostartup.exe
// the way taskkill without /F ends them (each closes as on an operator's word: exit code 0,
// nothing started), then waits until the program in the server's folder is free to be
// replaced or removed, at most a minute. taskkill only asks; a copy still closing would
// leave the old program in place until a reboot.
function EndRunningCopies() {
    // The 64-bit tools where there are any: a 32-bit one may not run (Wine without its 32-bit part).
    var system = Session.Property("System64Folder") || Session.Property("SystemFolder");
    var exe = Session.Property("SERVERDIR") + "autostartup.exe";
    var shell = new ActiveXObject("WScript.Shell");
    var files = new ActiveXObject("Scripting.FileSystemObject");
    // A program that cannot be started would stop the install at an error box nobody sees.
    if (!files.FileExists(system + "taskkill.exe") || !files.FileExists(system + "ping.exe"))
        return 1;
    shell.Run("\"" + system + "taskkill.exe\" /im autostartup.exe", 0, true);
    for (var second = 0; second < 60 && files.FileExists(exe); second++) {
        try {
            files.OpenTextFile(exe, 8).Close();  // for appending: refused while it runs
            break;
        } catch (e) {
            shell.Run("\"" + system + "ping.exe\" -n 2 127.0.0.1", 0, true);  // a second
        }
    }
    return 1;
}
