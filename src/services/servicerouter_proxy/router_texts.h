// Texts of the router client that users and peers see, in one place so that
// tests compare them exactly.
#pragma once

namespace router_text {

// Zone file.
constexpr char kNonIdeZoneName[] = "Non-IDE app attemp to call zoneNameToFileName";
// Takes two texts: the directory, then the reason.
constexpr char kZoneDirUnusable[] = "Cannot use %s for service router files: %s\n";
// Takes the file's path, then the reason; the kReason texts below are worded to end such a
// sentence and so have no newline.
constexpr char kZoneFileDistrusted[] = "Ignoring service router file %s: %s\n";
constexpr char kReasonNotOwner[] = "not owned by the current user";
constexpr char kReasonWritableByOthers[] = "writable by other users";
constexpr char kReasonNotRegular[] = "not a regular file";
constexpr char kReasonNotDirectory[] = "not a directory";

// Shared-object connection.
constexpr char kNoInitializeFunction[] = "Failed to get pointer to initialize function.\n";
constexpr char kNoShutdownFunction[] = "Failed to get pointer to shutdownService function.\n";
constexpr char kNoNegotiateFunction[] = "Failed to get pointer to negotiate function.\n";
constexpr char kNoDriveIdleFunction[] = "Failed to get pointer to driveIdle function.\n";
constexpr char kNoSharedObjectTransport[] = "Unable to get handle to shared object transport.\n";
constexpr char kNoLoopbackPair[] = "Unable to initialize loopback pair.\n";
// The one text of this group with an argument, so it must be used as the format itself.
constexpr char kFailedToNegotiate[] = "failed to negotiate - %s\n";

// ServiceRouter message group.
constexpr char kUnknownMessageId[] = "RECV: ServiceRouter_plugin_Impl: Received unknown message ID: %d\n";
// The message's name and what was wrong (sr_record_fault_text).
constexpr char kRefusedRecord[] = "RECV: ServiceRouter_plugin_Impl: Refused %s: %s\n";

// Proxy lifecycle and connect-or-launch.
constexpr char kCreatedGlobalProxy[] = "Created global ServiceRouter_Proxy.\n";
constexpr char kDestroyingProxy[] = "Destroying ServiceRouter_Proxy.\n";
// Only a warning: connectOrLaunch goes on with the router that launched this process and ignores
// the wish for a new or private one.
constexpr char kIncompatibleOptions[] =
    "Incompatible options specified, defaulting to connecting to launching ServiceRouter.\n";
constexpr char kNoConnectToLauncher[] = "Unable to connect to ServiceRouter who launched us.\n";
constexpr char kNoPrivateRouter[] = "Unable to launch private service router.\n";
// Takes one int, the port set beforehand. The host is fixed in the text because connectOrLaunch
// connects to the local host only.
constexpr char kNoConnectOnPort[] = "Unable to connect to service router on 127.0.0.1 port %d.\n";
// Reported from two places: before the zone file is read, and before it is replaced after a failed
// initialization.
constexpr char kNoZoneLock[] = "Unable to lock service router file.\n";
constexpr char kNoLaunch[] = "Unable to launch service router.\n";
// Reported when the zone file gave a port but no connection to it came about; when it gave none,
// the text is kNoLaunch.
constexpr char kNoRunningOrNew[] = "Unable to connect to a running or launch a new servicerouter.\n";
// Reported when a router found through the zone file accepted the connection but could not be
// initialized.
constexpr char kStartingOwn[] = "Unable to connect to existing service router, attempting to start our own...\n";
constexpr char kNoNewRouter[] = "Unable to launch new servicerouter.\n";
constexpr char kNoInitialize[] = "Unable to initialize service router.\n";
constexpr char kAlreadyStarted[] = "Instance of ServiceRouter_Proxy already started when startupMe called.\n";
// For a transport the caller supplied; connections the proxy opened itself report kNoInitialize.
constexpr char kNoInitializeOnTransport[] = "Warning: Unable to initialize service router.\n";
constexpr char kNoSpecifiedRouter[] = "Unable to connect to specified service router.\n";
// The number includes this process's own entry, which the lines after it leave out: with three
// persistent plugins, this one among them, two lines follow.
constexpr char kExtraPersistent[] = "ERROR: %d persistent services still alive, only 1 expected. Still connected:\n";
// Takes the executable's text, the plugin id and the persistent flag as an int. The next text
// serves entries whose executable is null or empty.
constexpr char kExtraPersistentNamed[] = "\t%s, PluginId: %d, persistent: %d\n";
constexpr char kExtraPersistentUnnamed[] = "\tUnnamed, PluginId: %d, persistent: %d\n";
constexpr char kAbnormalShutdown[] = "%s: Abnormal servicerouter proxy shutdown.\n";

// Negotiation and registration.
constexpr char kNegotiationFailed[] = "Negotiation with ServiceRouter failed during initialization: %s.\n";
constexpr char kNoStartCookie[] = "Unable to give the ServiceRouter the client start cookie.\n";
constexpr char kNoWorkingDir[] = "Unable to send our working directory to the ServiceRouter.\n";
constexpr char kNoServiceList[] = "Failed to send list of available services.\n";
constexpr char kNoLaunchRouter[] = "A non-IDE application attempts to launch svc_router";

// Service connections.
constexpr char kNoSharedObjectService[] = "Unable to setup connection to shared object service.\n";
// From here to the end of the file no text ends in a newline, so code that prints one has to add
// it.
constexpr char kNoSharedObjectName[] = "The connection reply names no shared object for the service.";
constexpr char kRouterTransportDied[] = "Transport died while waiting for connection.";
constexpr char kConnectionTransportDied[] = "Connection transport died while waiting for connection.";
constexpr char kConnectionMarkedDown[] = "Connection was marked down while waiting for connection.";
constexpr char kConnectionTimedOut[] = "Timed out while waiting for connection.";

// Plugins and names.
constexpr char kInvalidHost[] = "Invalid host specified.";
constexpr char kNoRouterForPlugin[] = "Unable to connect to ServiceRouter.";
constexpr char kPluginWaitName[] = "plugin";

}  // namespace router_text
