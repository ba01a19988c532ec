export const BRIDGE_UNAVAILABLE = "The native bridge is not available in this page";
