// LaunchSupport
