import { MainShell } from "./frame/MainShell";
import { MainWindowApp, type MainWindowScreens } from "./MainWindowApp";
import { WelcomePlaceholder } from "./WelcomePlaceholder";

const mainWindowScreens: MainWindowScreens = {
  update: WelcomePlaceholder,
  onboarding: WelcomePlaceholder,
  main: MainShell,
};

// The main window's view with its screens, loaded only by the main window.
export default function MainWindowView() {
  return <MainWindowApp screens={mainWindowScreens} />;
}
